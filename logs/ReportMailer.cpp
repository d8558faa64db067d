/*
 * Builds and submits the error report. MailErrorLog finds a sendmail program, reads the
 * attachment, builds the MIME message and starts the program with the message on its standard
 * input, then returns. Early failures conclude at once. Otherwise the end comes from whichever
 * fires first: the process's finished signal, its FailedToStart error, or the giveUp_ timer. Each
 * calls Stop and then Conclude, and Stop cuts off the others. Busy holds from the process's
 * creation until Stop releases it, so a second report cannot start in between.
 */
#include "logs/ReportMailer.h"

#include "logs/ReportMessage.h"
#include "settings/SettingsKey.h"
#include "status/StatusMessages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sysexits.h>

namespace koldan {

namespace {

// Sent when the report has no file to carry.
const QString kTestSubject = QStringLiteral("SendMail Test");
const QString kTestNote = QStringLiteral("MessageBody only.");

} // namespace

QString LoadReportAddress()
{
    return SettingsKey::OpenForLoad()
        .ReadText(QString::fromLatin1(kReportAddressValue))
        .value_or(QString::fromLatin1(kDefaultReportAddress));
}

// A worked case: exit status 0 gives Success, and EX_TEMPFAIL (75) gives NotLoggedIn. A crashed
// program never reaches here, because its caller maps it to UndefinedFailure.
SendResult SendResultFromExitStatus(int exitStatus)
{
    switch (exitStatus) {
    case EX_OK:
        return SendResult::Success;
    // msmtp reports an address the server refuses for good as a data error.
    case EX_NOUSER:
    case EX_NOHOST:
    case EX_DATAERR:
        return SendResult::UnresolvedAddress;
    case EX_NOINPUT:
        return SendResult::AttachFailed;
    case EX_TEMPFAIL:
    case EX_UNAVAILABLE:
        return SendResult::NotLoggedIn;
    default:
        return SendResult::UndefinedFailure;
    }
}

QString SendResultText(SendResult result, bool withAttachment)
{
    switch (result) {
    case SendResult::Success:
        return withAttachment ? QStringLiteral("File sent") : QStringLiteral("Mail Sent");
    case SendResult::UnresolvedAddress:
        return QStringLiteral("Unable to resolve address");
    case SendResult::AttachFailed:
        return QStringLiteral("Unable to attach file");
    case SendResult::NotLoggedIn:
        return QStringLiteral("Not Logged In");
    case SendResult::UndefinedFailure:
        break;
    }
    // Also reached by any value outside the listed enumerators.
    return QStringLiteral("Undefined Failure");
}

void PostMailError(StatusMessages* status, const QString& text)
{
    if (status)
        status->Append(QStringLiteral("Error sending mail: ") + text);
}

QString FindSendmail(const QStringList& fallbacks)
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (!onPath.isEmpty())
        return onPath;
    for (const QString& candidate : fallbacks) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    // An empty result means neither PATH nor any fallback had a usable program.
    return {};
}

ReportMailer::ReportMailer(QObject* parent) : QObject(parent)
{
    // The timer fires once per report. MailErrorLog starts it again for each new report.
    giveUp_.setSingleShot(true);
    connect(&giveUp_, &QTimer::timeout, this, [this] {
        Stop();
        // Stop comes before Conclude so that a late exit of the killed program cannot post a
        // second outcome.
        Conclude(SendResult::UndefinedFailure);
    });
}

ReportMailer::~ReportMailer()
{
    // The timer is stopped and the signals are cut before the kill, so neither can call Conclude
    // on an object being destroyed. The wait for the program is bounded at five seconds.
    giveUp_.stop();
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void ReportMailer::Post(const QString& text)
{
    if (status_)
        status_->Append(text);
}

void ReportMailer::MailErrorLog(const QString& subject, const QString& address,
                                const QString& noteText, const QString& attachmentPath,
                                StatusMessages* status)
{
    if (Busy())
        return;
    status_ = status;
    // This flag chooses both the form of the message and the success text that Conclude posts.
    withAttachment_ = !attachmentPath.isEmpty();

    Post(QStringLiteral("Initializing Mail Interface"));
    const QString sendmail = FindSendmail(fallbackPrograms);
    // No program was found, so reportFinished is emitted without a result text. process_ stays
    // null, so Busy stays false.
    if (sendmail.isEmpty()) {
        PostMailError(status_, QStringLiteral("Unable to find a sendmail program"));
        emit reportFinished();
        return;
    }
    // sendmail needs no logon of ours: the mail system is configured on its own.
    Post(QStringLiteral("Complete Logging in to the Mail System"));
    Post(QStringLiteral("Logged In"));

    std::optional<ReportAttachment> attachment;
    if (withAttachment_) {
        Post(QStringLiteral("Sending File"));
        QFile file(attachmentPath);
        if (!file.open(QIODevice::ReadOnly)) {
            Conclude(SendResult::AttachFailed);
            return;
        }
        attachment = ReportAttachment{QFileInfo(attachmentPath).fileName(), file.readAll()};
        // readAll returns whatever it managed to read, so a read error is only seen afterwards.
        if (file.error() != QFileDevice::NoError) {
            Conclude(SendResult::AttachFailed);
            return;
        }
    }
    // Without an attachment, a fixed test subject and note replace the caller's.
    const std::optional<QByteArray> message =
        withAttachment_ ? BuildReportMessage(address, subject, noteText, attachment,
                                             QDateTime::currentDateTime())
                        : BuildReportMessage(address, kTestSubject, kTestNote, std::nullopt,
                                             QDateTime::currentDateTime());
    // BuildReportMessage returns nothing only when the address is not plain, which is told as an
    // unresolved address.
    if (!message) {
        Conclude(SendResult::UnresolvedAddress);
        return;
    }

    // No shell: the program gets fixed arguments and reads the recipient from the message,
    // which goes to its standard input.
    process_ = std::make_unique<QProcess>();
    process_->setProgram(sendmail);
    // -t takes the recipients from the To header. -oi stops a line holding a single dot from
    // ending the message early.
    process_->setArguments({QStringLiteral("-t"), QStringLiteral("-oi")});
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_.get(), &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) {
                Stop();
                // The exit code is read the sysexits way only after a normal exit; a crash counts
                // as UndefinedFailure.
                Conclude(exitStatus == QProcess::NormalExit ? SendResultFromExitStatus(exitCode)
                                                            : SendResult::UndefinedFailure);
            });
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the end comes with finished()
        Stop();
        Conclude(SendResult::UndefinedFailure);
    });
    giveUp_.start(timeLimit);
    process_->start();
    // start() may report FailedToStart at once, and its handler runs Stop, which releases
    // process_. The message is written only if the process is still held.
    if (process_) {
        process_->write(*message);
        // Closing the write channel gives sendmail the end of its input.
        process_->closeWriteChannel();
    }
}

// Ends the running program, if any, without posting; its object goes once its signal is done.
void ReportMailer::Stop()
{
    giveUp_.stop();
    if (!process_)
        return;
    // Stop can run inside this process's own finished signal, so the object is not deleted here.
    // deleteLater removes it after the signal returns, and parenting it to this object removes it
    // with the mailer otherwise.
    QProcess* process = process_.release();
    process->disconnect(this);
    process->setParent(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // A program still running (on timeout) is killed, and its object goes once its finished signal
    // arrives.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void ReportMailer::Conclude(SendResult result)
{
    const QString text = SendResultText(result, withAttachment_);
    // Failures get the "Error sending mail: " prefix; success is posted as it is.
    if (result == SendResult::Success)
        Post(text);
    else
        PostMailError(status_, text);
    Post(QStringLiteral("Logging off the Mail System"));
    // From here on the finished report holds no status list, and any later posting is skipped.
    status_ = nullptr;
    emit reportFinished();
}

} // namespace koldan
