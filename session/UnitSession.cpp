#include "session/UnitSession.h"

#include "display/DisplayLine1.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "logs/LogFile.h"
#include "logs/LogSizeReminder.h"
#include "logs/ReportMailer.h"
#include "monitor/CPUThread.h"
#include "monitor/TrayHint.h"
#include "platform/AlarmSound.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"
#include "session/DisplayComposer.h"
#include "session/HeaterCountdown.h"
#include "session/SettingsModel.h"
#include "status/ConditionNotifier.h"
#include "status/WarningHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace koldan {

namespace {

constexpr int kStatusFaultCodes = 80;
const QString kStatusOk = QStringLiteral("Status: ok");

void SetUp(QTimer& timer, const char* name, int interval, Qt::TimerType type = Qt::PreciseTimer)
{
    timer.setObjectName(name);
    timer.setInterval(interval);
    timer.setTimerType(type);
}

} // namespace

UnitSession::UnitSession(std::unique_ptr<ControllerTransport> transport, Prompts& prompts,
                         StartOrigin origin, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), prompts_(prompts), origin_(origin),
      timings_(SessionTimings::Defaults())
{
    transport_->showMessage = [](const std::string& text) {
        ShowMessage(QString::fromStdString(text));
    };
    ExchangeHost host;
    host.usbReady = [this] { return usbReady_; };
    // The lost-connection message describes a lasting condition: queued once while it waits,
    // so a long unplugging does not keep the status bar saying so after the link is back.
    host.queueStatus = [this](const std::string& text) {
        if (statusMessages_)
            statusMessages_->AppendUnlessWaiting(QString::fromStdString(text));
        OnExchangeFailed();
    };
    host.showMessage = [](const std::string& text) { ShowMessage(QString::fromStdString(text)); };
    engine_ = std::make_unique<PacketExchange>(*transport_, std::move(host));
    // Every unit, the simulated one too, is driven from the exchange thread: a unit that keeps
    // an exchange waiting never holds up this thread.
    engine_->RunOnWorkerThread();
    packets_ = std::make_unique<ControllerPackets>(*engine_, sensors_);
    packets_->onStatusParsed = [this] { OnStatusParsed(); };
    packets_->onConfigParsed = [this](int hours) {
        operationHours_ = hours;
        emit operationHoursChanged(hours);
    };

    settings_ = new SettingsModel(sensors_, this);
    display_ = new DisplayComposer(*settings_, *packets_, sensors_, CPUSpeed, CPULoad,
                                   timings_.speedUp, this);
    heater_ = new HeaterCountdown(prompts_, modalDialogOpen_, this);

    // The periodic ticks keep to exact multiples of their intervals so that ticks falling due
    // together wake the program once.
    SetUp(writeChangesTimer_, "WriteChangesTimer", timings_.Periodic(timings_.writeChangesMs));
    SetUp(maintainTimer_, "MaintainTimer", timings_.Periodic(timings_.maintainMs), Qt::CoarseTimer);
    maintainTimer_.setSingleShot(true); // the log check runs once, 30 s after start
    SetUp(hoursTimer_, "HoursRunTimer", timings_.Periodic(timings_.hoursMs), Qt::VeryCoarseTimer);
    SetUp(pollTimer_, "UpdateDataTimer", timings_.Periodic(timings_.pollMs));
    SetUp(statusTimer_, "StatusTimer", timings_.Periodic(timings_.statusMs));
    SetUp(shutDownTimer_, "ShutDownTimer", timings_.countdownMs, Qt::CoarseTimer);
    SetUp(blinkTimer_, "BlinkTimer", timings_.blinkMs, Qt::CoarseTimer);
    auto guarded = [](auto handler) { return [handler] { Guarded(handler); }; };
    connect(&writeChangesTimer_, &QTimer::timeout, this, guarded([this] { OnWriteChangesTick(); }));
    connect(&maintainTimer_, &QTimer::timeout, this, guarded([this] { OnMaintainTick(); }));
    connect(&hoursTimer_, &QTimer::timeout, this, guarded([this] { OnHoursTick(); }));
    connect(&pollTimer_, &QTimer::timeout, this, guarded([this] { OnPollTick(); }));
    connect(&statusTimer_, &QTimer::timeout, this, guarded([this] { OnStatusTick(); }));
    connect(settings_, &SettingsModel::pendingChanged, this, [this] {
        ResumeTick(writeChangesTimer_, writeChangesResting_, writeChangesIntervalMs_);
    });

    WireWarnings();
    WireSettings();
    notifier_ = new ConditionNotifier(this);
    notifier_->SetWarningsIgnored([this] { return settings_->WarningChoice() == IgnoreChoice; });
    connect(this, &UnitSession::evaluated, notifier_, &ConditionNotifier::Follow);
    OpenHistory();
    connect(heater_, &HeaterCountdown::stateChanged, this,
            [this](const QString& text, StatusLevel level) { ShowPanelText(text, level); });
}

UnitSession::~UnitSession()
{
    Finish();
}

QTimer& UnitSession::Line1Timer()
{
    return display_->Line1Timer();
}

void UnitSession::WireWarnings()
{
    WarningHost host;
    host.warningChoice = [this] { return settings_->WarningChoice(); };
    host.blinkStatePanel = [this] {
        blinkRed_ = !blinkRed_;
        emit panelBlinked(blinkRed_);
    };
    host.setPrimaryText = [this](const QString& text) { settings_->SetPrimaryTextByProgram(text); };
    host.shutDownTimer = &shutDownTimer_;
    host.blinkTimer = &blinkTimer_;
    host.displayIntervalTimer = &display_->Line1Timer();
    host.statusQueue = [this] { return StatusQueue(); };
    host.appDirectory = [this] { return appDirectory_; };
    host.animateTray = [this](bool animate) { emit trayAnimationRequested(animate); };
    host.bringForward = [this] { emit bringForwardRequested(); };
    host.writeErrorRecord = [this] { WriteErrorRecord(); };
    host.setDisplayLine2 = [this](const QByteArray& text) { display_->SetLine2Text(text); };
    host.markDisplayPending = [this] {
        settings_->MarkPending(ChangeGroup::PrimaryText);
        settings_->MarkPending(ChangeGroup::DisplayParams);
    };
    host.resetSetupDefaults = [this] { settings_->ResetDefaults(); };
    host.sendShutdownCommand = [this] { packets_->SendShutdownCommand(); };
    warnings_ = new WarningHandler(std::move(host), this);
    connect(&shutDownTimer_, &QTimer::timeout, warnings_,
            [this] { Guarded([this] { warnings_->OnCountdownTick(); }); });
    connect(&blinkTimer_, &QTimer::timeout, warnings_,
            [this] { Guarded([this] { warnings_->OnBlinkTick(); }); });
}

void UnitSession::WireSettings()
{
    connect(settings_, &SettingsModel::changed, this, [this](SettingsField field) {
        switch (field) {
        case SettingsField::TrayHint:
            if (cpuThread_)
                cpuThread_->SetTrayHintIndex(settings_->TrayHintIndex());
            UpdateTrayHint();
            break;
        case SettingsField::TemperatureUnit:
            packets_->Config.UnitLetter = settings_->UseCelsius() ? 'C' : 'F';
            break;
        default:
            break;
        }
    });
}

void UnitSession::SetSimulatedUnit(bool simulated)
{
    warnings_->SetSimulatedUnit(simulated);
}

void UnitSession::StartWatching()
{
    // As a window that was shown and then put in the tray: the answers are evaluated and
    // acted on, and the monitor feeds the tray hint and the unit's display.
    watching_ = true;
    if (cpuThread_)
        cpuThread_->SetWindowVisible(true);
    EvaluateHeldAnswer();
}

void UnitSession::OnPollTick()
{
    if (finished_)
        return;
    CollectCpuPasses();
    // A poll due while the unit is busy goes right after the running exchange; one already
    // waiting takes this one in.
    engine_->SchedulePoll([this] {
        display_->SendLine2();
        const int answered = packets_->StatusAnswers();
        packets_->RequestStatus();
        // The unit answers again after silence or a re-plug: read what start-up could not.
        engine_->Then([this, answered] {
            Guarded([this, answered] {
                if (packets_->StatusAnswers() != answered &&
                    (!packets_->ConfigRead() || !packets_->FanBootRead())) {
                    packets_->ReadMissingRecords();
                    engine_->Then([this] { Guarded([this] { SendStartupFanReset(); }); });
                }
            });
        });
    });
}

void UnitSession::OnStatusTick()
{
    if (finished_ || !statusMessages_)
        return;
    CollectCpuPasses();
    QString text = statusBarText_;
    if (!statusMessages_->Empty())
        text = statusMessages_->TakeOldest();
    else if (!exchangeFailing_ && panel_.level == StatusLevel::Normal &&
             packets_->Status.SystemState < kStatusFaultCodes)
        text = kStatusOk;
    if (text != statusBarText_) {
        statusBarText_ = text;
        emit statusBarTextChanged(text);
    }
    // Nothing waits and "Status: ok" shows: the next tick would change nothing until a text
    // is queued.
    if (statusMessages_->Empty() && statusBarText_ == kStatusOk)
        RestTick(statusTimer_, statusResting_, statusIntervalMs_);
    else if (statusIntervalMs_ != 0 && statusTimer_.isActive())
        statusTimer_.start(std::exchange(statusIntervalMs_, 0));
}

void UnitSession::OnWriteChangesTick()
{
    // The stored settings were deleted for the next start: nothing is stored (or sent)
    // before the unit has its final command.
    if (warnings_->FinalCommandOwed())
        return;
    SettingsModel& settings = *settings_;
    const auto take = [&settings](ChangeGroup group) {
        const bool pending = settings.Pending(group);
        settings.ClearPending(group);
        return pending;
    };
    // Each group at most once per tick, with the values current now, in this order. What
    // goes into a record the unit has not sent yet waits until it has.
    if (settings.Pending(ChangeGroup::FanSettings) && packets_->FanBootRead()) {
        settings.ClearPending(ChangeGroup::FanSettings);
        ApplyFanEdit();
        packets_->WriteFanBootPacket(FrameKind::Owed);
    }
    if (take(ChangeGroup::PrimaryText))
        packets_->SendLine1Primary(DisplayBytes(settings.PrimaryText()), FrameKind::Owed);
    if (take(ChangeGroup::DisplayParams))
        Guarded([&settings] { settings.StoreDisplayParameters(); });
    if (settings.Pending(ChangeGroup::UnitLetter) && packets_->ConfigRead()) {
        settings.ClearPending(ChangeGroup::UnitLetter);
        packets_->WriteConfigPacket(FrameKind::Owed);
    }
    if (take(ChangeGroup::HigherLower))
        Guarded([&settings] { settings.StoreHigherLower(); });
    if (take(ChangeGroup::SensorNames))
        Guarded([&settings] { settings.StoreSensorNames(); });
    if (take(ChangeGroup::WarningLimits))
        Guarded([&settings] { settings.StoreWarningLimits(); });
    if (take(ChangeGroup::ShutdownLimits))
        Guarded([&settings] { settings.StoreShutdownLimits(); });
    if (take(ChangeGroup::BootTemperature)) {
        Guarded([this, &settings] {
            settings.StoreBootTemperature();
            if (!packets_->FanBootRead()) {
                settings.MarkPending(ChangeGroup::FanSettings); // sent once it has been read
                return;
            }
            ApplyFanEdit();
            packets_->WriteFanBootPacket(FrameKind::Owed);
        });
    }
    // Nothing left to store: the tick rests until the next change.
    if (!settings.AnyPending())
        RestTick(writeChangesTimer_, writeChangesResting_, writeChangesIntervalMs_);
    else if (writeChangesIntervalMs_ != 0 && writeChangesTimer_.isActive())
        writeChangesTimer_.start(std::exchange(writeChangesIntervalMs_, 0));
}

void UnitSession::StartTicks()
{
    ticksStarted_.start();
    statusResting_ = writeChangesResting_ = false;
    statusIntervalMs_ = writeChangesIntervalMs_ = 0;
    if (statusMessages_)
        statusMessages_->SetOnAppended(
            [this] { ResumeTick(statusTimer_, statusResting_, statusIntervalMs_); });
    for (QTimer* timer : {&writeChangesTimer_, &display_->Line1Timer(), &maintainTimer_,
                          &hoursTimer_, &pollTimer_, &statusTimer_})
        timer->start();
}

void UnitSession::RestTick(QTimer& timer, bool& resting, int& intervalMs)
{
    // A tick run directly while its timer is held (by the exit, or a test) leaves it held.
    if (!timer.isActive())
        return;
    timer.stop();
    if (intervalMs != 0)
        timer.setInterval(std::exchange(intervalMs, 0));
    resting = true;
}

void UnitSession::ResumeTick(QTimer& timer, bool& resting, int& intervalMs)
{
    if (!resting || finished_ || !ticksStarted_.isValid())
        return;
    resting = false;
    // The first tick falls where it would have fallen had the timer run on; from there the
    // timer runs at its own interval again.
    const int interval = std::max(timer.interval(), 1);
    const auto intoPeriod = static_cast<int>(ticksStarted_.elapsed() % interval);
    intervalMs = interval;
    timer.start(interval - intoPeriod);
}

void UnitSession::ApplyFanEdit()
{
    const FanEdit edit = settings_->TakeFanEdit();
    FanBootRecord& fans = packets_->FanBoot;
    if (edit.firstSpeedField)
        fans.FirstSpeedField = *edit.firstSpeedField;
    if (const auto& front = edit.speeds[0]) {
        fans.FrontMinSpeed = front->first;
        fans.FrontMaxSpeed = front->second;
    }
    if (const auto& rear = edit.speeds[1]) {
        fans.RearMinSpeed = rear->first;
        fans.RearMaxSpeed = rear->second;
    }
    if (edit.bootTenths)
        fans.BootTemperature = *edit.bootTenths;
}

void UnitSession::OnHoursTick()
{
    ++operationHours_;
    emit operationHoursChanged(operationHours_);
}

void UnitSession::OnMaintainTick()
{
    if (finished_)
        return;
    maintainTimer_.stop(); // once per run
    if (logReminder_)
        logReminder_->CheckLogSizes();
}

void UnitSession::StartCPUThread()
{
    cpuThread_ = new CPUThread(CPUSpeed, CPULoad, this);
    connect(cpuThread_, &CPUThread::failed, this,
            [](const QString& message) { ShowMessage("Error: " + message); });
    cpuThread_->SetWindowVisible(watching_);
    cpuThread_->SetTrayHintIndex(settings_->TrayHintIndex());
    cpuThread_->start(QThread::LowestPriority);
}

void UnitSession::StopCPUThread()
{
    if (!cpuThread_)
        return;
    cpuThread_->Stop();
    delete cpuThread_;
    cpuThread_ = nullptr;
}

void UnitSession::CollectCpuPasses()
{
    if (!cpuThread_)
        return;
    const std::vector<CPUThread::Pass> passes = cpuThread_->TakePasses();
    for (const CPUThread::Pass& pass : passes)
        emit cpuPass(pass.speed, pass.load);
    if (!passes.empty())
        UpdateTrayHint();
}

QString UnitSession::TrayHint() const
{
    TrayHintValues values;
    values.index = settings_->TrayHintIndex();
    for (std::size_t i = 0; i < 5; ++i)
        values.temperatures[i] = sensors_[i].temperature.load();
    values.useCelsius = settings_->UseCelsius();
    values.current = lastStatusAnswer_.isValid() && !exchangeFailing_ && !waitingForUnit_;
    values.speed = CPUSpeed;
    values.load = CPULoad;
    return TrayHintText(values, trayHintOverride_.Get());
}

void UnitSession::UpdateTrayHint()
{
    emit trayHintChanged(TrayHint());
}

void UnitSession::SendErrorReport()
{
    if (!operationLog_ || !errorLog_)
        return;
    if (!mailer_)
        mailer_ = std::make_unique<ReportMailer>();
    mailer_->MailErrorLog(QStringLiteral("Error.log"), LoadReportAddress(),
                          QStringLiteral("This is an autosent error report"), errorLog_->FileName(),
                          StatusQueue());
}

void UnitSession::ClearOperationLog()
{
    if (!operationLog_)
        return; // the question may have been answered after the exit
    // Answered after the click's own handler has returned: a log that cannot go is told here.
    Guarded([this] {
        operationLog_->Remove();
        if (statusMessages_)
            statusMessages_->Append(QStringLiteral("Log Cleared"));
    });
}

} // namespace koldan
