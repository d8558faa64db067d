// What the control centre does about a warning or a fault of the unit: the action the user
// chose for warnings, and the critical shutdown with its alarm, its count-down and its end.
#pragma once

#include "status/StatusEvaluation.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace koldan {

class AlarmSound;
class NotificationSlot;
class ShutdownInhibitor;
class StatusMessages;

// What the handler needs of the program around it: the user's choice, what it shows, the
// timers of the sequences and the operations it starts.
struct WarningHost {
    // The warning action the user chose (WarningChoice).
    std::function<int()> warningChoice;
    // The state panel turns red or silver: a pending shutdown blinks.
    std::function<void()> blinkStatePanel;
    // The first text of the unit's display line 1.
    std::function<void(const QString&)> setPrimaryText;
    QTimer* shutDownTimer = nullptr; // running: a critical shutdown is pending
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

    // What an evaluation calls for: the tray's animation stopped unless asked for again, the
    // warning action, and the critical shutdown started, kept (a further red evaluation does
    // not restart its count-down) or called off.
    void Follow(const StatusEvaluation& evaluation);

    // Every evaluation that finds a fault code or a warning.
    void RunWarningAction();
    // A red evaluation while no shutdown is pending.
    void StartCriticalShutdown();
    // An evaluation that is not red: a pending shutdown is off (a final command already
    // owed to the unit still goes).
    void CancelShutdown();
    // The end of every evaluation: a warning that was not seen in it has ended.
    void EvaluationDone();
    void OnBlinkTick();
    // Resets the setup, deletes the stored settings and asks the system to power off; the
    // unit's final command follows after the wait, as a step of its own.
    void OnCountdownTick();
    // Between the power-off request and the unit's final command.
    bool FinalCommandOwed() const { return finalCommandOwed_; }
    // The program ends: the final command goes now if it is owed (logind ends the session
    // soon after a power-off request, inside the wait).
    void SendOwedFinalCommand();
    // The window closes: nothing more is started, the shutdown is off.
    void Stop();
    AlarmSound& Sound() const { return *sound_; }
    ShutdownInhibitor& Inhibitor() const { return *inhibitor_; }

    // With the simulated unit the computer is never asked to power off.
    void SetSimulatedUnit(bool simulated) { simulated_ = simulated; }
    // Other waits, for tests: the count-down to the shutdown, the wait between the power-off
    // request and the unit's final command, and a pause between the shutdown's announcement
    // on the unit's display and its announcement in the status bar and the error log (none
    // by default: the evaluation that starts the shutdown announces it).
    void SetWaits(int countdownMs, int finalCommandWaitMs, int settleMs);

private:
    void AnnounceShutdown();
    void Queue(const QString& text);
    void PlayAlarm();
    void ShowRefusal(const QString& reason);

    WarningHost host_;
    AlarmSound* sound_ = nullptr;
    ShutdownInhibitor* inhibitor_ = nullptr;
    QTimer* announceTimer_ = nullptr;     // the pause after announcing on the display, if any
    QTimer* finalCommandTimer_ = nullptr; // the wait after the power-off request
    // "Shutting down...." or a refusal: withdrawn when the shutdown is off or the program ends.
    NotificationSlot* shutdownNotice_ = nullptr;
    bool simulated_ = false;
    bool stopped_ = false;
    bool finalCommandOwed_ = false;
    bool warnedInEvaluation_ = false;
};

} // namespace koldan
