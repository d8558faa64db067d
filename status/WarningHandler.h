// What the control centre does about a warning or a fault of the unit: the action the user
// chose for warnings, and the critical shutdown with its alarm, its count-down and its end.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QEventLoop;
class QLabel;
class QTimer;

namespace koldan {

class StatusMessages;

// The few controls and operations of the window the handler works with.
struct WarningHost {
    QComboBox* choice = nullptr;      // the warning action, by index (WarningChoice)
    QLabel* statePanel = nullptr;     // its text colour is the status level
    QComboBox* primaryText = nullptr; // the first text of the unit's display line 1
    QTimer* shutDownTimer = nullptr;  // running: a critical shutdown is pending
    QTimer* blinkTimer = nullptr;
    QTimer* displayIntervalTimer = nullptr; // alternates display line 1
    std::function<StatusMessages*()> statusQueue;
    std::function<QString()> appDirectory;
    std::function<void(bool)> animateTray;
    std::function<void()> bringForward;
    std::function<void()> writeErrorRecord;
    std::function<void(const QByteArray&)> setDisplayLine2;
    std::function<void()> markDisplayPending; // both display groups go to the unit again
    std::function<void()> resetSetupDefaults;
    std::function<void()> sendShutdownCommand; // the frame 0x01 0x85 0x04
};

enum WarningChoice {
    AlarmSoundChoice,
    BlinkingTrayIconChoice,
    OpenControlCenterChoice,
    IgnoreChoice
};

class WarningHandler final : public QObject {
    Q_OBJECT
public:
    explicit WarningHandler(WarningHost host, QObject* parent = nullptr);

    // Every evaluation that finds a fault code or a warning.
    void RunWarningAction();
    // A red evaluation while no shutdown is pending.
    void StartCriticalShutdown();
    // The end of every evaluation: a warning that was not seen in it has ended.
    void EvaluationDone();
    void BlinkTimerTimer();
    void ShutDownTimerTimer();
    // The window closes: nothing more is started, waits end, the shutdown is off.
    void Stop();

    // With the simulated unit the computer is never asked to power off.
    void SetSimulatedUnit(bool simulated) { simulated_ = simulated; }
    // Shorter waits for tests: the count-down to the shutdown, the wait between the power-off
    // request and the unit's final command, and the pause after announcing the shutdown.
    void SetWaits(int countdownMs, int finalCommandWaitMs, int settleMs);

private:
    void Queue(const QString& text);
    void PlayAlarm();
    void ShowRefusal(const QString& reason);
    void Wait(int milliseconds);

    WarningHost host_;
    bool simulated_ = false;
    bool stopped_ = false;
    bool shuttingDown_ = false;
    bool warnedInEvaluation_ = false;
    int finalCommandWaitMs_ = 10000;
    int settleMs_ = 100;
    QEventLoop* waiting_ = nullptr;
};

} // namespace koldan
