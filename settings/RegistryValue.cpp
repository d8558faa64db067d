/*
 * Writes integers, texts and byte arrays as tagged strings and reads them back. Each decoder
 * returns nothing when the stored text is not in exactly the form its encoder writes, so a
 * malformed or differently typed value is never taken as valid. The tag constants below are shared
 * by encoders and decoders.
 */
#include "settings/RegistryValue.h"

#include <QStringList>
#include <algorithm>

namespace koldan {

namespace {
const QString kIntegerTag = QStringLiteral("dword:");
const QString kBinaryTag = QStringLiteral("hex:");
const QString kTextTag = QStringLiteral("sz:");

// QString's number parsing also takes a sign, blanks and "0x": a stored number has none.
bool HexDigitsOnly(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}
} // namespace

QString EncodeInteger(int value)
{
    // The cast to quint32 writes a negative value as its 32-bit pattern: -1 gives
    // "dword:ffffffff", which DecodeInteger casts back to -1.
    return kIntegerTag + QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QChar('0'));
}

QString EncodeText(const QString& text)
{
    // A text such as "hex:zz" would read as a binary value, so it is stored as "sz:hex:zz";
    // DecodeText strips exactly one "sz:".
    const bool looksTyped =
        text.startsWith(kIntegerTag) || text.startsWith(kBinaryTag) || text.startsWith(kTextTag);
    return looksTyped ? kTextTag + text : text;
}

QString EncodeBinary(const QByteArray& bytes)
{
    QStringList pairs;
    for (char byte : bytes)
        pairs << QStringLiteral("%1").arg(static_cast<quint8>(byte), 2, 16, QChar('0'));
    return kBinaryTag + pairs.join(',');
}

std::optional<int> DecodeInteger(const QString& stored)
{
    // Only exactly eight hex digits pass: "dword:1" and "dword:+0000001" are rejected.
    if (!stored.startsWith(kIntegerTag) || stored.size() != kIntegerTag.size() + 8 ||
        !HexDigitsOnly(QStringView(stored).mid(kIntegerTag.size())))
        return std::nullopt;
    bool ok = false;
    const quint32 value = stored.mid(kIntegerTag.size()).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<QString> DecodeText(const QString& stored)
{
    if (stored.startsWith(kTextTag))
        return stored.mid(kTextTag.size());
    if (stored.startsWith(kIntegerTag) || stored.startsWith(kBinaryTag))
        return std::nullopt;
    return stored;
}

std::optional<QByteArray> DecodeBinary(const QString& stored)
{
    if (!stored.startsWith(kBinaryTag))
        return std::nullopt;
    QByteArray bytes;
    const QString body = stored.mid(kBinaryTag.size());
    // An empty body would otherwise split into one empty part and fail the two-digit check below.
    if (body.isEmpty())
        return bytes;
    for (const QString& pair : body.split(',')) {
        bool ok = false;
        const uint byte = pair.toUInt(&ok, 16);
        if (!ok || pair.size() != 2 || !HexDigitsOnly(pair))
            return std::nullopt;
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

} // namespace koldan
