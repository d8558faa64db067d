#include "status/WarningHandler.h"

#include "platform/AlarmSound.h"
#include "platform/DesktopNotification.h"
#include "platform/Guard.h"
#include "platform/PowerOff.h"
#include "platform/ShutdownInhibitor.h"
#include "settings/SettingsKey.h"
#include "status/StatusMessages.h"

#include <QTimer>

namespace koldan {

namespace {

const QString kCritical = QStringLiteral("TEMPERATURE CRITICAL - SHUTTING DOWN");
const QString kCloseToCancel = QStringLiteral("CLOSE CONTROL CENTER TO CANCEL SHUTDOWN");
const QString kShuttingDown = QStringLiteral("Shutting down....");
const QString kSimulatedShutdown =
    QStringLiteral("Shutting down.... (simulated unit: the computer stays on)");
constexpr int kBlinkQueueLimit = 5;

QTimer* SingleShot(QObject* parent, int intervalMs)
{
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

WarningHandler::WarningHandler(WarningHost host, QObject* parent)
    : QObject(parent), host_(std::move(host)), sound_(new AlarmSound(this)),
      inhibitor_(new ShutdownInhibitor(this)), announceTimer_(SingleShot(this, 0)),
      finalCommandTimer_(SingleShot(this, 10000)), shutdownNotice_(new NotificationSlot(this))
{
    connect(announceTimer_, &QTimer::timeout, this, [this] { AnnounceShutdown(); });
    connect(finalCommandTimer_, &QTimer::timeout, this, [this] { SendOwedFinalCommand(); });
    // The system goes down now: the unit gets its final command if it is owed, and the
    // system need not wait out the rest of the delay for this program.
    connect(inhibitor_, &ShutdownInhibitor::shutdownStarting, this, [this] {
        SendOwedFinalCommand();
        inhibitor_->Release();
    });
}

void WarningHandler::SetWaits(int countdownMs, int finalCommandWaitMs, int settleMs)
{
    host_.shutDownTimer->setInterval(countdownMs);
    finalCommandTimer_->setInterval(finalCommandWaitMs);
    announceTimer_->setInterval(settleMs);
}

void WarningHandler::Follow(const StatusEvaluation& evaluation)
{
    host_.animateTray(false); // until this evaluation's action or shutdown asks for it
    if (evaluation.runWarningAction)
        Guarded([this] { RunWarningAction(); });
    if (evaluation.panel.level == StatusLevel::Critical) {
        if (!host_.shutDownTimer->isActive())
            Guarded([this] { StartCriticalShutdown(); });
    } else {
        CancelShutdown();
    }
    EvaluationDone();
}

void WarningHandler::RunWarningAction()
{
    if (stopped_)
        return;
    host_.animateTray(false);
    warnedInEvaluation_ = true;
    switch (host_.warningChoice()) {
    case AlarmSoundChoice:
        PlayAlarm(); // starts it; the evaluation goes on while it plays
        break;
    case BlinkingTrayIconChoice:
        host_.animateTray(true);
        break;
    case OpenControlCenterChoice:
        host_.bringForward();
        break;
    default:
        break; // "Ignore", or nothing chosen
    }
    host_.writeErrorRecord();
}

void WarningHandler::StartCriticalShutdown()
{
    if (stopped_)
        return;
    host_.shutDownTimer->start();
    if (shutdownNotice_->Open())
        shutdownNotice_->Close(); // the new count-down is told by the condition's notification
    host_.animateTray(true);
    host_.blinkTimer->start();
    host_.displayIntervalTimer->stop();
    host_.setPrimaryText(kCritical); // the unit's line 1 shows its first 16
    host_.setDisplayLine2("SHUTTING DOWN");
    host_.markDisplayPending();
    // From now until the unit's final command, a shutdown of the system waits for it.
    inhibitor_->Take();

    if (announceTimer_->interval() > 0)
        announceTimer_->start();
    else
        AnnounceShutdown();
}

void WarningHandler::AnnounceShutdown()
{
    if (stopped_)
        return;
    Queue(kCritical);
    Queue(kCloseToCancel);
    host_.writeErrorRecord();
}

void WarningHandler::CancelShutdown()
{
    host_.shutDownTimer->stop();
    host_.blinkTimer->stop();
    if (!finalCommandOwed_)
        inhibitor_->Release();
    if (shutdownNotice_->Open())
        shutdownNotice_->Close();
}

void WarningHandler::EvaluationDone()
{
    warnedInEvaluation_ = false;
}

void WarningHandler::OnBlinkTick()
{
    if (stopped_)
        return;
    host_.blinkStatePanel();
    StatusMessages* queue = host_.statusQueue();
    if (queue && queue->Count() < kBlinkQueueLimit) {
        Queue(kCritical);
        Queue(kCloseToCancel);
        PlayAlarm();
    }
}

void WarningHandler::OnCountdownTick()
{
    // The tick cannot begin again while the unit still waits for the last one's command.
    if (finalCommandOwed_ || stopped_)
        return;
    host_.resetSetupDefaults();
    Queue(kShuttingDown);
    // From here until the final command the write-changes tick stores nothing, so that the
    // next start finds no stored settings and begins with the defaults.
    finalCommandOwed_ = true;
    SettingsKey::DeleteKey();
    inhibitor_->Take(); // asked before the power-off request, so logind has it first
    if (simulated_) {
        Queue(kSimulatedShutdown);
        shutdownNotice_->Show({kShuttingDown, kSimulatedShutdown, Urgency::Critical});
    } else {
        RequestPowerOff(this, [this](const QString& reason) { ShowRefusal(reason); });
    }
    finalCommandTimer_->start();
}

void WarningHandler::SendOwedFinalCommand()
{
    finalCommandTimer_->stop();
    if (!std::exchange(finalCommandOwed_, false))
        return;
    host_.sendShutdownCommand();
    inhibitor_->Release(); // the system need not wait for this program any longer
}

void WarningHandler::Stop()
{
    stopped_ = true;
    host_.shutDownTimer->stop();
    host_.blinkTimer->stop();
    announceTimer_->stop();
    finalCommandTimer_->stop();
    finalCommandOwed_ = false;
    inhibitor_->Release();
    shutdownNotice_->Finish(std::nullopt);
}

void WarningHandler::Queue(const QString& text)
{
    if (StatusMessages* queue = host_.statusQueue())
        queue->Append(text);
}

void WarningHandler::PlayAlarm()
{
    sound_->Play(LocateAlarmSound(host_.appDirectory()));
}

// The system said no (polkit, logind) or could not be asked. The alarm goes on, and the
// unit still gets its final command after the wait.
void WarningHandler::ShowRefusal(const QString& reason)
{
    const QString text = QStringLiteral("Shutdown refused by the system: ") + reason;
    Queue(text);
    shutdownNotice_->Show({QStringLiteral("Shutdown refused"), text, Urgency::Critical});
}

} // namespace koldan
