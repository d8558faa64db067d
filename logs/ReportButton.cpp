// The "Report" button: mails the error log to the report mailbox.
#include "app/TForm1.h"
#include "logs/ReportMailer.h"

namespace koldan {

void TForm1::SendButtonClick()
{
    if (!OperationLog || !ErrorLog)
        return;
    if (!mailer_)
        mailer_ = std::make_unique<ReportMailer>();
    mailer_->MailErrorLog(QStringLiteral("Error.log"), LoadReportAddress(),
                          QStringLiteral("This is an autosent error report"), ErrorLog->FileName(),
                          StatusQueue());
}

} // namespace koldan
