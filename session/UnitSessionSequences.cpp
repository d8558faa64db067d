// The two sequences that frame a session: start-up (in the order the unit and the logs
// expect it) and exit, with the wait for a unit that is not plugged in yet.
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "logs/DateTimeValue.h"
#include "logs/LogFile.h"
#include "logs/LogSizeReminder.h"
#include "logs/ReportMailer.h"
#include "monitor/CPUThread.h"
#include "monitor/ClockSpeed.h"
#include "platform/DesktopNotification.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"
#include "session/DisplayComposer.h"
#include "session/HeaterCountdown.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"
#include "status/ConditionNotifier.h"
#include "status/WarningHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>

namespace koldan {

namespace {

const QString kNotConnected =
    QStringLiteral("Koldan unit not connected - waiting for it to be plugged in");
const QString kNotPermitted =
    QStringLiteral("Koldan unit not permitted - waiting for it to be plugged in again");
const QString kLinkFailed = QStringLiteral("USB connection failed - unable to run program");
const QString kNoUnitFound =
    QStringLiteral("USB connection failed - unable to run program\n"
                   "No Koldan unit was found on USB: plug the unit in, then start the control "
                   "centre again.");

QString DataFolder()
{
    // The program's folder is not writable once installed: logs and history live in the
    // user's data folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder); // a failure shows at the first record
    return folder;
}

} // namespace

void UnitSession::Start()
{
    // Started at login nobody waits at the screen: what start-up would show in a box is told
    // by a notification and the status bar, and start-up goes on to watch the unit.
    const bool unattended = origin_ == StartOrigin::Login;
    MessagePresenter boxes;
    if (unattended)
        boxes = SetMessagePresenter([this](const QString& text) { TellStartupNotice(text); });
    const auto restoreBoxes = qScopeGuard([&] {
        if (unattended)
            SetMessagePresenter(boxes);
    });
    startupComplete_ = false;
    bool unitBeingRead = false;
    Guarded([this, &unitBeingRead] {
        RunStartup();
        unitBeingRead = !terminationRequested_ && !waitingForUnit_;
    });
    // After a failure the session runs with whatever was done.
    if (!unitBeingRead && !terminationRequested_ && !waitingForUnit_)
        FinishStartup();
}

void UnitSession::RunStartup()
{
    appDirectory_ = QCoreApplication::applicationDirPath() + '/';
    // Made once: a start that waited for the unit runs this sequence again.
    if (!operationLog_)
        CreateLogObjects();

    // The link to the unit.
    usbReady_ = false;
    bool opened = false;
    Guarded([this, &opened] {
        transport_->EnsureDriverInstalled();
        opened = transport_->OpenControllerLink();
        // Started at login, the program waits in the tray for the unit to be plugged in.
        if (opened || (origin_ == StartOrigin::Login && WaitForUnit()))
            return;
        ShowMessage(transport_->UnitRefused() ? kLinkFailed : kNoUnitFound);
        terminationRequested_ = true;
        Finish();
        emit terminationRequested();
    });
    usbReady_ = opened;
    if (terminationRequested_ || waitingForUnit_)
        return;

    StartCPUThread();
    statusMessages_ = std::make_unique<StatusMessages>();
    for (const QString& text : std::exchange(startupNotices_, {}))
        statusMessages_->Append(text);
    // A settings file that keeps refusing saves is told once, then in the status bar.
    SettingsReport::Attach(
        this, [this](const QString& text) { statusMessages_->AppendUnlessWaiting(text); });

    settings_->ResetDefaults();
    SettingsFile::RemoveLeftovers(SettingsKey::Location());
    settings_->Load();
    // The monitor's first measurement takes a second: the start-up's record carries the
    // kernel's figure meanwhile rather than none.
    if (CPUSpeed.load() == 0)
        CPUSpeed = KernelClockSpeed();
    WriteOperationRecord();
    // Nothing loaded is written back.
    settings_->ClearAllPending();
    display_->ShowPrimaryNext();

    // Each step goes on once the unit has answered (or failed) what the one before sent.
    packets_->ReadInitialPackets();
    engine_->Then([this] { Guarded([this] { StartupAfterInitialReads(); }); });
}

void UnitSession::StartupAfterInitialReads()
{
    const auto finish = qScopeGuard([this] {
        if (!fanResetOwed_)
            FinishStartup(); // a failure here: the session runs with what was done
    });
    StartTicks();
    // The fans' reset follows the reads after a short wait; fan choices made before it are
    // replaced by it.
    settings_->ClearPending(ChangeGroup::FanSettings);
    settings_->TakeFanEdit();
    engine_->Pause(timings_.fanResetWaitMs);
    fanResetOwed_ = true;
    engine_->Then([this] {
        Guarded([this] { SendStartupFanReset(); });
        FinishStartup();
    });
}

void UnitSession::FinishStartup()
{
    if (startupComplete_)
        return;
    startupComplete_ = true;
    emit startupFinished();
    EvaluateHeldAnswer();
}

void UnitSession::SendStartupFanReset()
{
    // Both fans start at "Normal"; the rest of packet 03 is what the unit sent. A unit that
    // did not answer during start-up gets this once its records have been read.
    if (!fanResetOwed_ || !packets_->FanBootRead())
        return;
    fanResetOwed_ = false;
    FanBootRecord& fans = packets_->FanBoot;
    fans.FirstSpeedField = 2100;
    fans.FrontMinSpeed = 1600;
    fans.FrontMaxSpeed = 1800;
    fans.RearMinSpeed = 1600;
    fans.RearMaxSpeed = 1800;
    // A reset owed since a silent start: the fan and boot choices the user made meanwhile go
    // in the same frame, so that the unit never runs the fans against them.
    if (startupComplete_ && settings_->Pending(ChangeGroup::FanSettings) &&
        !warnings_->FinalCommandOwed()) {
        settings_->ClearPending(ChangeGroup::FanSettings);
        ApplyFanEdit();
    }
    packets_->WriteFanBootPacket(FrameKind::Owed);
}

void UnitSession::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    Guarded([this] {
        for (QTimer* timer : {&maintainTimer_, &pollTimer_, &statusTimer_, &display_->Line1Timer(),
                              &writeChangesTimer_})
            timer->stop();
        heater_->Stop();
        emit trayAnimationRequested(false);
        // Asked to end during the wait after a power-off request (logind ends the session
        // soon after it): the unit's final command goes ahead of everything else.
        const bool poweringOff = warnings_->FinalCommandOwed();
        warnings_->SendOwedFinalCommand();
        // What the user changed and has not been stored yet is stored and sent now.
        if (startupComplete_ && !poweringOff)
            OnWriteChangesTick();
        notifier_->ControlCentreClosing(poweringOff);
        transport_->StopWatchingForUnit();
        warnings_->Stop(); // a pending shutdown ends with the control centre

        if (watching_)
            packets_->Config.OperationHours = operationHours_;
        // The frame queue keeps what is owed (the final command, the stored edits) ahead of
        // the goodbye frames, and hands them all to the exchange thread, which carries them
        // out, each bounded by its time-out, while the process ends.
        // A silent unit gets only the first goodbye frame's time-out; that the rest was given
        // up goes into the operation log. It is told on the exchange thread once the log
        // objects are gone: a record and a log of its own, by value.
        std::function<void(const std::string&)> givenUp = [](const std::string& text) {
            qInfo("%s", text.c_str());
        };
        if (operationLog_)
            givenUp = [record = CollectLogRecord(),
                       path = operationLog_->FileName()](const std::string& text) mutable {
                qInfo("%s", text.c_str());
                record.timestamp = ToDateTimeValue(QDateTime::currentDateTime());
                record.stateText = QString::fromStdString(text);
                try {
                    LogFile(path).AppendRecord(record);
                } catch (const LogFileError& error) {
                    qWarning("%s", error.what());
                }
            };
        packets_->FinishForExit(std::move(givenUp));
        StopCPUThread();
        ReleaseLogObjects();
        historyRecorder_.reset();
        historyStore_.reset();
        mailer_.reset(); // a report on its way would post into the list released here
        statusMessages_.reset();
        SettingsReport::Detach(this);
        transport_->ExitHook();
    });
}

void UnitSession::CreateLogObjects()
{
    const QString folder = DataFolder();
    operationLog_ = std::make_unique<LogFile>(folder + "/Operatation.log");
    errorLog_ = std::make_unique<LogFile>(folder + "/Error.log");
    logReminder_ = std::make_unique<LogSizeReminder>(
        *operationLog_, *errorLog_, modalDialogOpen_,
        [this](const QString& text) {
            if (statusMessages_)
                statusMessages_->Append(text);
        },
        prompts_);
}

void UnitSession::ReleaseLogObjects()
{
    logReminder_.reset();
    errorLog_.reset();
    operationLog_.reset();
}

void UnitSession::OpenHistory()
{
    historyStore_ = std::make_unique<history::HistoryStore>(DataFolder() + "/History.sqlite");
    historyRecorder_ = std::make_unique<history::HistoryRecorder>(*historyStore_);
    connect(this, &UnitSession::evaluated, historyRecorder_.get(),
            &history::HistoryRecorder::Record);
    connect(historyRecorder_.get(), &history::HistoryRecorder::trouble, this,
            [this](const QString& text) {
                if (statusMessages_)
                    statusMessages_->Append(text);
            });
}

bool UnitSession::WaitForUnit()
{
    const bool watching = transport_->WatchForUnit([this] {
        // Told on the USB library's thread: the start-up runs on this one.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { OnUnitAttached(); }); }, Qt::QueuedConnection);
    });
    if (!watching)
        return false;
    waitingForUnit_ = true;
    // A unit this user may not open is waited for too: the notice told the remedy, and the
    // unit is taken up once it is plugged in again with the rule in place.
    const QString waiting = transport_->UnitRefused() ? kNotPermitted : kNotConnected;
    statusBarText_ = waiting;
    ShowPanelText(QStringLiteral("Unit not connected"), StatusLevel::Warning);
    emit waitingForUnitChanged(true, waiting);
    return true;
}

void UnitSession::OnUnitAttached()
{
    if (!waitingForUnit_ || finished_)
        return;
    transport_->StopWatchingForUnit();
    waitingForUnit_ = false;
    statusBarText_.clear();
    emit waitingForUnitChanged(false, {});
    startupNotices_.clear(); // they told of the attempt that found no unit
    Start();                 // as if just started; waits again if the unit cannot be taken up
    if (!waitingForUnit_ && !terminationRequested_)
        ShowPanelText(QStringLiteral("Initializing"), StatusLevel::Normal);
    if (watching_)
        StartWatching(); // the monitor started here feeds the tray as it would a window
}

void UnitSession::TellStartupNotice(const QString& text)
{
    Notify(QStringLiteral("Koldan Control Centre"), text, Urgency::Normal);
    if (statusMessages_)
        statusMessages_->Append(text);
    else
        startupNotices_ << text; // the status bar's queue is made later in the start-up
}

} // namespace koldan
