// The unit's session, from start-up to exit, without a window: the link and its frame queue,
// the poll and the status bar's alternation, the settings and their write-changes tick, the
// unit's display, the evaluation of every answer with its warnings, notifications, logs and
// history. Views show what it says and forward what the user does; it asks the user through
// Prompts.
#pragma once

#include "link/ControllerPackets.h"
#include "link/ControllerTransport.h"
#include "link/PacketExchange.h"
#include "logs/LogRecord.h"
#include "session/SessionTimings.h"
#include "settings/SensorRecord.h"
#include "status/SharedText.h"
#include "status/StatusDecision.h"
#include "status/StatusMessages.h"
#include "status/StatusSnapshot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

namespace koldan {

class ConditionNotifier;
class CPUThread;
class DisplayComposer;
class HeaterCountdown;
class LogFile;
class LogSizeReminder;
class Prompts;
class ReportMailer;
class SettingsModel;
class WarningHandler;
namespace history {
class HistoryRecorder;
class HistoryStore;
} // namespace history

// Started by the user, or with the desktop at login (--minimized), where nobody waits at the
// screen: start-up problems are told by notifications, and a missing unit is waited for.
enum class StartOrigin { User, Login };

class UnitSession final : public QObject {
    Q_OBJECT
public:
    UnitSession(std::unique_ptr<ControllerTransport> transport, Prompts& prompts,
                StartOrigin origin = StartOrigin::User, QObject* parent = nullptr);
    ~UnitSession() override;

    // The start-up sequence; the unit's first reads go on after it returns. When the link
    // cannot be opened, TerminationRequested() is true and nothing is watched.
    void Start();
    // The exit: what the unit is owed goes first, then its goodbye frames. Runs once.
    void Finish();
    bool TerminationRequested() const { return terminationRequested_; }
    bool StartupComplete() const { return startupComplete_; }
    bool Finished() const { return finished_; }
    // Started at login without the unit: waiting for it to be plugged in.
    bool WaitingForUnit() const { return waitingForUnit_; }
    // From here on somebody follows the session (a window shown once, the tray, a service):
    // every answer is evaluated and acted on.
    void StartWatching();
    bool Watching() const { return watching_; }
    // With the simulated unit the computer is never asked to power off.
    void SetSimulatedUnit(bool simulated);

    // What the last evaluation found, as plain values.
    StatusSnapshot CurrentSnapshot() const;
    const PanelDecision& Panel() const { return panel_; }
    // The state panel's text when something other than the unit's state sets it (the
    // heater, a unit being waited for); the level stays the evaluation's.
    QString PanelText() const { return panelText_; }
    int OperationHours() const { return operationHours_; }
    QString StatusBarText() const { return statusBarText_; }
    QString TrayHint() const;
    QString AppDirectory() const { return appDirectory_; }

    SettingsModel& Settings() { return *settings_; }
    const SettingsModel& Settings() const { return *settings_; }
    const SensorRecords& Sensors() const { return sensors_; }
    ControllerPackets& Packets() { return *packets_; }
    const ControllerPackets& Packets() const { return *packets_; }
    ControllerTransport& Transport() { return *transport_; }
    const ControllerTransport& Transport() const { return *transport_; }
    PacketExchange& Exchange() { return *engine_; }
    StatusMessages* StatusQueue() { return statusMessages_.get(); }
    WarningHandler& Warnings() { return *warnings_; }
    ConditionNotifier& Notifier() { return *notifier_; }
    DisplayComposer& Display() { return *display_; }
    HeaterCountdown& Heater() { return *heater_; }
    // Set while a question that must not meet another is open (the log offer, the heater's).
    bool& ModalDialogOpen() { return modalDialogOpen_; }
    CPUThread* Monitor() const { return cpuThread_; }
    LogFile* OperationLog() const { return operationLog_.get(); }
    LogFile* ErrorLog() const { return errorLog_.get(); }
    LogSizeReminder* LogReminder() const { return logReminder_.get(); }
    history::HistoryStore* History() const { return historyStore_.get(); }
    history::HistoryRecorder* HistoryRecorder() const { return historyRecorder_.get(); }

    // The ticks, each also reachable directly (tests drive them without waiting).
    void OnPollTick();
    void OnStatusTick();
    void OnWriteChangesTick();
    void OnHoursTick();
    void OnMaintainTick();
    QTimer& PollTimer() { return pollTimer_; }
    QTimer& StatusTimer() { return statusTimer_; }
    QTimer& WriteChangesTimer() { return writeChangesTimer_; }
    QTimer& HoursTimer() { return hoursTimer_; }
    QTimer& MaintainTimer() { return maintainTimer_; }
    QTimer& ShutDownTimer() { return shutDownTimer_; }
    QTimer& BlinkTimer() { return blinkTimer_; }
    QTimer& Line1Timer();

    void WriteOperationRecord();
    void WriteErrorRecord();
    // The "Report" button: mails the error log.
    void SendErrorReport();
    // The operation log's "Clear", once the user has confirmed it.
    void ClearOperationLog();

    // Written by the processor monitor's thread, read here without a lock.
    std::atomic<std::int32_t> CPUSpeed{0};
    std::atomic<std::int32_t> CPULoad{0};

signals:
    // After every status evaluation, and when the unit stops answering.
    void evaluated(const koldan::StatusSnapshot& snapshot);
    void statusBarTextChanged(const QString& text);
    void operationHoursChanged(int hours);
    void trayHintChanged(const QString& hint);
    void trayAnimationRequested(bool animate);
    void bringForwardRequested();
    // A pending shutdown blinks the state panel: red, then silver.
    void panelBlinked(bool red);
    // The state panel's text changed outside an evaluation (heater, waiting for the unit).
    void panelTextChanged(const QString& text, koldan::StatusLevel level);
    void cpuPass(int speedMhz, int loadPercent);
    // Waiting for the unit to be plugged in (with what to tell), or no longer.
    void waitingForUnitChanged(bool waiting, const QString& text);
    void startupFinished();
    // The link could not be opened: the program ends.
    void terminationRequested();

private:
    void WireWarnings();
    void WireSettings();
    void CreateLogObjects();
    void ReleaseLogObjects();
    void OpenHistory();
    void StartCPUThread();
    void StopCPUThread();
    void CollectCpuPasses();
    void UpdateTrayHint();
    // The status bar's and the write-changes ticks rest while they have nothing to do and
    // come back on the same grid they ran on, so that each change waits as long as before.
    void StartTicks();
    void ResumeTick(QTimer& timer, bool& resting, int& intervalMs);
    void RestTick(QTimer& timer, bool& resting, int& intervalMs);

    void RunStartup();
    void StartupAfterInitialReads();
    void FinishStartup();
    void SendStartupFanReset();
    void ApplyFanEdit();
    bool WaitForUnit();
    void OnUnitAttached();
    void TellStartupNotice(const QString& text);

    void OnStatusParsed();
    void EvaluateHeldAnswer();
    void OnExchangeFailed();
    void EvaluateStatus();
    void ShowSilentUnit();
    void ShowPanelText(const QString& text, StatusLevel level);
    LogRecord CollectLogRecord() const;

    std::unique_ptr<ControllerTransport> transport_;
    Prompts& prompts_;
    StartOrigin origin_;
    SessionTimings timings_;
    SensorRecords sensors_;
    std::unique_ptr<PacketExchange> engine_;
    std::unique_ptr<ControllerPackets> packets_;
    SettingsModel* settings_ = nullptr;
    DisplayComposer* display_ = nullptr;
    HeaterCountdown* heater_ = nullptr;
    std::unique_ptr<StatusMessages> statusMessages_;
    std::unique_ptr<ReportMailer> mailer_;
    std::unique_ptr<LogFile> operationLog_;
    std::unique_ptr<LogFile> errorLog_;
    std::unique_ptr<LogSizeReminder> logReminder_;
    std::unique_ptr<history::HistoryStore> historyStore_;
    std::unique_ptr<history::HistoryRecorder> historyRecorder_;
    CPUThread* cpuThread_ = nullptr;
    WarningHandler* warnings_ = nullptr;
    ConditionNotifier* notifier_ = nullptr;
    SharedText trayHintOverride_;

    QTimer writeChangesTimer_;
    QTimer maintainTimer_;
    QTimer hoursTimer_;
    QTimer pollTimer_;
    QTimer statusTimer_;
    QTimer shutDownTimer_;
    QTimer blinkTimer_;
    QElapsedTimer ticksStarted_; // the grid the periodic ticks keep to
    bool statusResting_ = false;
    bool writeChangesResting_ = false;
    int statusIntervalMs_ = 0; // while resumed off the grid: the interval to return to
    int writeChangesIntervalMs_ = 0;

    QString appDirectory_;
    QStringList startupNotices_; // told before the status bar's queue exists
    QString statusBarText_;
    QString panelText_ = QStringLiteral("Initializing");
    PanelDecision panel_{QStringLiteral("Initializing"), StatusLevel::Normal};
    std::array<QString, 2> fanStatusTexts_;
    QDateTime lastStatusAnswer_;
    int operationHours_ = -1;
    bool usbReady_ = false;
    bool startupComplete_ = false;
    bool terminationRequested_ = false;
    bool finished_ = false;
    bool watching_ = false;
    bool waitingForUnit_ = false;
    bool exchangeFailing_ = false;
    bool answerHeld_ = false; // a status answer not evaluated yet
    bool fanResetOwed_ = false;
    bool blinkRed_ = false;
    bool modalDialogOpen_ = false; // shared by the questions that must not overlap
};

} // namespace koldan
