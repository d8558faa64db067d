// The "Report" button: mails the error log to the report mailbox.
#include "app/TForm1.h"
#include "logs/ReportMailer.h"

#include <QStandardPaths>

namespace koldan {

void TForm1::SendButtonClick()
{
    if (!mailer_)
        mailer_ = std::make_unique<ReportMailer>();
    mailer_->MailErrorLog(QStringLiteral("Error.log"), LoadReportAddress(),
                          QStringLiteral("This is an autosent error report"), ErrorLogPath(),
                          StatusQueue());
}

QString TForm1::ErrorLogPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Error.log");
}

} // namespace koldan
