// The "Report" button: mails the error log to the report mailbox.
#include "app/MainWindow.h"
#include "logs/ReportMailer.h"

namespace koldan {

void MainWindow::SendButtonClick()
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
