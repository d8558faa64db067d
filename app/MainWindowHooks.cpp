// The places where the start-up and shutdown sequences and the timers hand work to the
// subsystems that own it. Each keeps its place in the order until its subsystem fills it.
#include "app/ClearLogQuestion.h"
#include "app/LogRecordSource.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "app/WindowPrompts.h"
#include "platform/Guard.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace koldan {

namespace {

void PostStatus(MainWindow& form, const QString& text)
{
    if (form.StatusQueue())
        form.StatusQueue()->Append(text);
}

void ViewLog(MainWindow& form, const std::unique_ptr<LogFile>& log)
{
    if (!log)
        return;
    const QString name = QFileInfo(log->FileName()).fileName();
    log->ViewLog(&form, [&form, name](const QString& why) {
        PostStatus(form, "No viewer could be started for " + name + ": " + why);
    });
}

void ClearOperationLog(MainWindow& form)
{
    if (!form.OperationLog)
        return;
    AskClearOperationLog(&form, [window = QPointer(&form)](bool ok) {
        // Asked again after the answer: the window may have closed, and the log object gone,
        // while the question was open.
        if (!ok || !window || !window->OperationLog)
            return;
        Guarded([&window] {
            window->OperationLog->Remove();
            PostStatus(*window, "Log Cleared");
        });
    });
}

// Each button does nothing while its log object does not exist.
void ConnectLogButtons(MainWindow& form)
{
    auto guarded = [](auto handler) { return [handler] { Guarded(handler); }; };
    QObject::connect(form.ViewLogButton, &QPushButton::clicked, &form,
                     guarded([&form] { ViewLog(form, form.OperationLog); }));
    QObject::connect(form.ErrorViewButton, &QPushButton::clicked, &form,
                     guarded([&form] { ViewLog(form, form.ErrorLog); }));
    QObject::connect(form.ClearLogButton, &QPushButton::clicked, &form,
                     guarded([&form] { ClearOperationLog(form); }));
}

} // namespace

void MainWindow::CreateLogObjects()
{
    // The program's folder is not writable once installed: the logs live in the user's.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder); // a failure shows at the first record
    OperationLog = std::make_unique<LogFile>(folder + "/Operatation.log");
    ErrorLog = std::make_unique<LogFile>(folder + "/Error.log");
    logReminder_ = std::make_unique<LogSizeReminder>(
        *OperationLog, *ErrorLog, ModalDialogOpen,
        [this](const QString& text) { PostStatus(*this, text); }, *prompts_);
    ConnectLogButtons(*this);
}

void MainWindow::ReleaseLogObjects()
{
    logReminder_.reset();
    ErrorLog.reset();
    OperationLog.reset();
}

void MainWindow::WriteOperationRecord()
{
    if (OperationLog)
        Guarded([this] { OperationLog->AppendRecord(CollectLogRecord(*this)); });
}

void MainWindow::WriteErrorRecord()
{
    if (ErrorLog)
        Guarded([this] { ErrorLog->AppendRecord(CollectLogRecord(*this)); });
}

void MainWindow::MaintainTimerTimer()
{
    if (closed_)
        return;
    MaintainTimer->stop(); // once per run
    if (logReminder_)
        logReminder_->CheckLogSizes();
}

} // namespace koldan
