#include "status/WarningHandler.h"

#include "app/Panels.h"
#include "app/StatusMessages.h"
#include "platform/AlarmSound.h"
#include "platform/DesktopNotification.h"
#include "platform/Guard.h"
#include "platform/PowerOff.h"
#include "settings/SettingsKey.h"
#include "status/StatusColours.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

namespace koldan {

namespace {

const QString kCritical = QStringLiteral("TEMPERATURE CRITICAL - SHUTTING DOWN");
const QString kCloseToCancel = QStringLiteral("CLOSE CONTROL CENTER TO CANCEL SHUTDOWN");
const QString kShuttingDown = QStringLiteral("Shutting down....");
const QString kSimulatedShutdown =
    QStringLiteral("Shutting down.... (simulated unit: the computer stays on)");
constexpr int kBlinkQueueLimit = 5;
constexpr int kSoundRetryMs = 50;

} // namespace

WarningHandler::WarningHandler(WarningHost host, QObject* parent)
    : QObject(parent), host_(std::move(host))
{}

void WarningHandler::SetWaits(int countdownMs, int finalCommandWaitMs, int settleMs)
{
    host_.shutDownTimer->setInterval(countdownMs);
    finalCommandWaitMs_ = finalCommandWaitMs;
    settleMs_ = settleMs;
}

void WarningHandler::RunWarningAction()
{
    if (stopped_)
        return; // the window closed while a sound played; the evaluation ends with it
    host_.animateTray(false);
    warnedInEvaluation_ = true;
    switch (host_.choice->currentIndex()) {
    case AlarmSoundChoice:
        PlayAlarm();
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
    if (stopped_)
        return;
    warnedInEvaluation_ = true; // evaluations that ran during the sound do not end it
    host_.writeErrorRecord();
}

void WarningHandler::StartCriticalShutdown()
{
    if (stopped_)
        return;
    host_.shutDownTimer->start();
    host_.animateTray(true);
    host_.blinkTimer->start();
    host_.displayIntervalTimer->stop();
    host_.primaryText->setEditText(kCritical); // the field keeps the 16 characters the unit shows
    host_.setDisplayLine2("SHUTTING DOWN");
    host_.markDisplayPending();
    QThread::msleep(static_cast<unsigned long>(settleMs_));
    Queue(kCritical);
    Queue(kCloseToCancel);
    host_.writeErrorRecord();
}

void WarningHandler::EvaluationDone()
{
    warnedInEvaluation_ = false;
}

void WarningHandler::BlinkTimerTimer()
{
    if (stopped_)
        return;
    const bool red = TextColour(host_.statePanel) == StatusColourRed;
    SetTextColour(host_.statePanel, red ? StatusColourSilver : StatusColourRed);
    StatusMessages* queue = host_.statusQueue();
    if (queue && queue->Count() < kBlinkQueueLimit) {
        Queue(kCritical);
        Queue(kCloseToCancel);
        PlayAlarm();
    }
}

void WarningHandler::ShutDownTimerTimer()
{
    // The tick's own waits let other ticks run; this one cannot fall due again within them.
    if (shuttingDown_ || stopped_)
        return;
    // Inside a sound's wait the tick would hold up whatever tick played it (the unit's poll)
    // for the whole wait below: it runs as soon as the sound has ended, unless cancelled.
    if (AlarmSoundPlaying()) {
        QTimer::singleShot(kSoundRetryMs, this, [this] {
            if (host_.shutDownTimer->isActive())
                Guarded([this] { ShutDownTimerTimer(); });
        });
        return;
    }
    shuttingDown_ = true;
    const auto done = qScopeGuard([this] { shuttingDown_ = false; });

    host_.resetSetupDefaults();
    QCoreApplication::processEvents();
    if (stopped_)
        return;
    Queue(kShuttingDown);
    // The next start finds no stored settings and begins with the defaults.
    SettingsKey::DeleteKey();
    if (simulated_) {
        Queue(kSimulatedShutdown);
        Notify(kShuttingDown, kSimulatedShutdown, Urgency::Critical);
    } else {
        RequestPowerOff(this, [this](const QString& reason) { ShowRefusal(reason); });
    }
    QCoreApplication::processEvents();
    Wait(finalCommandWaitMs_);
    if (stopped_)
        return;
    host_.sendShutdownCommand();
}

void WarningHandler::Stop()
{
    stopped_ = true;
    host_.shutDownTimer->stop();
    host_.blinkTimer->stop();
    if (waiting_)
        waiting_->quit();
}

void WarningHandler::Queue(const QString& text)
{
    if (StatusMessages* queue = host_.statusQueue())
        queue->Append(text);
}

void WarningHandler::PlayAlarm()
{
    PlayAlarmSound(LocateAlarmSound(host_.appDirectory()));
}

// The system said no (polkit, logind) or could not be asked. The alarm goes on, and the
// unit still gets its final command after the wait.
void WarningHandler::ShowRefusal(const QString& reason)
{
    const QString text = QStringLiteral("Shutdown refused by the system: ") + reason;
    Queue(text);
    Notify(QStringLiteral("Shutdown refused"), text, Urgency::Critical);
}

void WarningHandler::Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
}

} // namespace koldan
