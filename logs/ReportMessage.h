// The error report as the text handed to the mail submission program (`sendmail -t`): a
// MIME message whose headers name the recipient, and whose parts are the note text and,
// when there is one, the attached file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace koldan {

struct ReportAttachment {
    QString fileName; // offered to the reader under this bare name
    QByteArray bytes;
};

// True when the address can stand alone in a To header: a plain address (with or without an
// at sign) and nothing else. Anything that could end the header or name further recipients
// (line breaks, blanks, commas, colons, angle brackets...) makes it unusable, and so does a
// length no mail server takes.
bool IsPlainAddress(const QString& address);

// The whole message with LF line ends, as sendmail reads it from its standard input; nothing
// when the address is not a plain address. The subject and the note text may hold any
// characters: they cannot add headers or end the message early.
std::optional<QByteArray> BuildReportMessage(const QString& address, const QString& subject,
                                             const QString& noteText,
                                             const std::optional<ReportAttachment>& attachment,
                                             const QDateTime& date);

} // namespace koldan
