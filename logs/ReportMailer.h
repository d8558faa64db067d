// Mails the error log as a report through the system's mail submission program (sendmail,
// as msmtp, postfix, exim or nullmailer provide it), telling its progress and outcome in
// the status message queue. The program runs on its own while the window goes on working.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

class QProcess;

namespace koldan {

class StatusMessages;

inline constexpr char kReportAddressValue[] = "Report address";
inline constexpr char kDefaultReportAddress[] = "error-reports@koldan.example";

// The mailbox reports go to: the stored "Report address", or the default when none is stored.
QString LoadReportAddress();

// What became of one submission, in the terms the status bar tells.
enum class SendResult { Success, UnresolvedAddress, AttachFailed, NotLoggedIn, UndefinedFailure };

// Reads sendmail's exit status the sysexits way.
SendResult SendResultFromExitStatus(int exitStatus);
// The text for a result: the success text differs with and without an attachment.
QString SendResultText(SendResult result, bool withAttachment);

// Appends "Error sending mail: " and the text; nothing when there is no status list.
void PostMailError(StatusMessages* status, const QString& text);

// The sendmail program: the first "sendmail" on PATH, else the first executable fallback.
QString FindSendmail(const QStringList& fallbacks);

class ReportMailer final : public QObject {
    Q_OBJECT
public:
    explicit ReportMailer(QObject* parent = nullptr);
    // A report still on its way is abandoned: its program is stopped and nothing is posted.
    ~ReportMailer() override;

    // Starts one report and returns; the last texts are posted when sendmail ends. While a
    // report is on its way, another call does nothing. Every posting is skipped when the
    // status list is absent; the list must outlive the report or this object.
    void MailErrorLog(const QString& subject, const QString& address, const QString& noteText,
                      const QString& attachmentPath, StatusMessages* status);
    bool Busy() const { return process_ != nullptr; }

    // Where sendmail is looked for when PATH has none.
    QStringList fallbackPrograms{QStringLiteral("/usr/sbin/sendmail"),
                                 QStringLiteral("/usr/lib/sendmail")};
    // A mail server that never answers must not keep the report open for ever.
    std::chrono::milliseconds timeLimit{60000};

signals:
    // The report's last text has been posted (also when it failed).
    void reportFinished();

private:
    void Post(const QString& text);
    void Conclude(SendResult result);
    void Stop();

    std::unique_ptr<QProcess> process_;
    QTimer giveUp_;
    StatusMessages* status_ = nullptr;
    bool withAttachment_ = false;
};

} // namespace koldan
