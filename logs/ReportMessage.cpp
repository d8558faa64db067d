#include "logs/ReportMessage.h"

namespace koldan {

namespace {

// Every part is base64: its alphabet has no "_", so no line of any part can ever read as
// this boundary, whatever the note text or the file hold.
constexpr char kBoundary[] = "=_koldan_report_part";
constexpr int kBase64LineLength = 76;
// Printable text longer than this is encoded too, so no header line passes the 998 limit.
constexpr int kPlainSubjectLimit = 900;
// UTF-8 bytes per encoded word: 45 bytes are 60 base64 characters, 72 with the markers.
constexpr int kEncodedWordBytes = 45;
// The longest address SMTP carries.
constexpr int kAddressLimit = 254;

bool IsPrintableAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Encoded words carry any text, line breaks included, as base64 on header lines of their
// own: nothing in the subject can start a header of its own.
QByteArray EncodeHeaderText(const QString& text)
{
    if (IsPrintableAscii(text) && text.size() <= kPlainSubjectLimit &&
        !text.contains(QStringLiteral("=?")))
        return text.toLatin1();
    QByteArray encoded;
    QByteArray word;
    auto flush = [&] {
        if (!encoded.isEmpty())
            encoded += "\n ";
        encoded += "=?UTF-8?B?" + word.toBase64() + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair stays in one word so each word holds whole characters.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        i += length - 1;
        if (word.size() + character.size() > kEncodedWordBytes)
            flush();
        word += character;
    }
    if (!word.isEmpty() || encoded.isEmpty())
        flush();
    return encoded;
}

QByteArray Base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
        lines += encoded.mid(at, kBase64LineLength) + '\n';
    return lines;
}

// The file name as a parameter value: quoted when it is printable ASCII, otherwise in the
// extended form that carries UTF-8.
QByteArray FileNameParameter(const char* name, const QString& fileName)
{
    if (IsPrintableAscii(fileName)) {
        QByteArray quoted = fileName.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return QByteArray(name) + "=\"" + quoted + '"';
    }
    return QByteArray(name) + "*=UTF-8''" + fileName.toUtf8().toPercentEncoding();
}

} // namespace

bool IsPlainAddress(const QString& address)
{
    if (address.isEmpty() || address.size() > kAddressLimit || !IsPrintableAscii(address))
        return false;
    static const QString kSpecials = QStringLiteral(" \"(),:;<>[\\]");
    for (QChar c : address) {
        if (kSpecials.contains(c))
            return false;
    }
    return true;
}

std::optional<QByteArray> BuildReportMessage(const QString& address, const QString& subject,
                                             const QString& noteText,
                                             const std::optional<ReportAttachment>& attachment,
                                             const QDateTime& date)
{
    if (!IsPlainAddress(address))
        return std::nullopt;
    const QByteArray boundary(kBoundary);
    QByteArray message;
    message += "To: " + address.toLatin1() + '\n';
    message += "Subject: " + EncodeHeaderText(subject) + '\n';
    message += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + '\n';
    message += "MIME-Version: 1.0\n";
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n";
    message += '\n';
    message += "--" + boundary + '\n';
    message += "Content-Type: text/plain; charset=UTF-8\n";
    message += "Content-Transfer-Encoding: base64\n";
    message += '\n';
    message += Base64Lines(noteText.toUtf8());
    if (attachment) {
        message += "--" + boundary + '\n';
        // The logs are 8-bit text in Latin-1 (a sensor named "Kühler" holds one byte 0xFC).
        message += "Content-Type: text/plain; charset=ISO-8859-1; " +
                   FileNameParameter("name", attachment->fileName) + '\n';
        message += "Content-Disposition: attachment; " +
                   FileNameParameter("filename", attachment->fileName) + '\n';
        message += "Content-Transfer-Encoding: base64\n";
        message += '\n';
        message += Base64Lines(attachment->bytes);
    }
    message += "--" + boundary + "--\n";
    return message;
}

} // namespace koldan
