// The main window: every tab and control, the timers, the tray icon and menu, and the
// start-up and shutdown sequences that tie the subsystems together.
#pragma once

#include "link/ControllerPackets.h"
#include "link/ControllerTransport.h"
#include "link/PacketExchange.h"
#include "logs/LogFile.h"
#include "logs/LogSizeReminder.h"
#include "settings/SensorRecord.h"
#include "status/SharedText.h"
#include "status/StatusDecision.h"
#include "status/StatusMessages.h"
#include "status/StatusSnapshot.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class QAction;

namespace koldan {

class BootTemperatureComboBox;
class ConditionNotifier;
class CPUThread;
class HeaterReduction;
class LoadStripChart;
class HelpWindow;
class LimitEdit;
class ReportMailer;
class TrayIcon;
class WarningHandler;
class WindowPrompts;

inline constexpr const char* kAppCaption = "Koldan Control Centre 1.24";

// Started by the user, or with the desktop at login (--minimized), where nobody waits at the
// screen: start-up problems are told by notifications, and a missing unit is waited for.
enum class StartOrigin { User, Login };

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up sequence; when it fails, TerminationRequested() is true and the
    // window must not be shown.
    explicit MainWindow(std::unique_ptr<ControllerTransport> transport,
                        StartOrigin origin = StartOrigin::User, QWidget* parent = nullptr);
    ~MainWindow() override;

    bool TerminationRequested() const { return terminationRequested_; }
    // The window counts as visible from its first showing on, also while it sits in the tray.
    bool WindowCountsVisible() const { return everShown_; }

    // Operations other parts of the program call.
    void ExchangePacket(const PacketRequest& request) { engine_->ExchangePacket(request); }
    // An exchange with the unit is running or waiting its turn.
    bool ExchangeBusy() const { return engine_->Busy(); }
    void ResetSetupDefaults();
    void FormClose();
    void RestoreFromTray();
    // Instead of show(): the window starts in the tray, as if shown and minimised at once.
    void StartInTray();
    void ShowHelpTopic(int tabIndex);
    void UpdateSensorAvailability();
    void EvaluateStatus();
    void WriteErrorRecord();
    void WarningHandlingComboBoxChange();
    WarningHandler* Warnings() const { return warnings_; }
    // What the last evaluation found, as plain values.
    StatusSnapshot CurrentSnapshot() const;
    // An exchange with the unit failed: its readings are stale until it answers again.
    void OnExchangeFailed();
    // Started at login without the unit: the tray waits for it to be plugged in.
    bool WaitingForUnit() const { return waitingForUnit_; }

    // Settings: loading at start, the write-changes tick and its stores.
    void LoadSensorSettings();
    void LoadDisplaySettings();
    void LoadUnitSettings();
    void WriteChangesTimerTimer();
    void SaveBootTemperature();
    void SaveDisplayParameters();
    void SaveHigherLower();
    void SaveSensorNames();
    void SaveWarningLimits();
    void SaveShutdownLimits();
    void SaveTemperatureUnit();

    // Setup editing handlers; sensor indexes count from 0 (sensor 1).
    void SetupSensorComboBoxChange(int sensor);
    void ParHighLowChange(int sensor);
    void SensorLimitChange(LimitEdit* field, int sensor, bool warning);
    void FanModeComboBoxChange(bool front);
    void FanManualChange(bool front);
    void BootTempComboBoxChange();
    void TemperatureUnitClick();
    void ConvertLimitField(LimitEdit* field);

    // The unit's front-panel display and the host monitor.
    void ComposeDisplayLine2();
    void DisplayIntervalTimerTimer();
    void PrimaryTextComboBoxChange();
    void SecondaryTextComboBoxChange();
    void DispLine1IntChange();
    void DispParamChange(int parameter);
    void UpdateTrayHint();

    // Handlers and timer ticks.
    void StatusTimerTimer();
    void UpdateDataTimerTimer();
    void HoursRunTimerTimer();
    void IconShowComboBoxChange();
    void SendButtonClick();
    void Open1Click();
    void About1Click();
    void Exit1Click();

    // State shared with the subsystems.
    bool UsbReady = false;
    bool StartupComplete = false;
    QString AppDirectory;
    StatusMessages* StatusQueue() { return statusMessages_.get(); }
    SensorRecords Sensors;
    ControllerPackets& Packets() { return *packets_; }
    ControllerTransport& Transport() { return *transport_; }
    int TrayHintIndex = 0;
    // Written by the CPU monitor thread, read here without a lock.
    std::atomic<std::int32_t> CPUSpeed{0};
    std::atomic<std::int32_t> CPULoad{0};
    CPUThread* Monitor() const { return cpuThread_; }
    SharedText TrayHintOverride;
    // True while the clear-log dialog or the heater reduction dialog is open.
    bool ModalDialogOpen = false;
    std::unique_ptr<LogFile> OperationLog;
    std::unique_ptr<LogFile> ErrorLog;
    LogSizeReminder* LogReminder() const { return logReminder_.get(); }
    bool UseCelsius = true;
    bool ShowPrimaryNext = false;
    QByteArray DisplayLine2Text;

    bool FanSettingsPending = false;
    bool PrimaryTextPending = false;
    bool DisplayParamsPending = false;
    bool HigherLowerPending = false;
    bool SensorNamesPending = false;
    bool UnitLetterPending = false;
    bool WarningLimitsPending = false;
    bool ShutdownLimitsPending = false;
    bool BootTemperaturePending = false;

    // Controls, named as the user sees them grouped.
    QTabWidget* Tabs = nullptr;
    QWidget* SystemPage = nullptr;
    QWidget* SetupPage = nullptr;
    QWidget* DisplayPage = nullptr;
    QWidget* MiscPage = nullptr;
    QWidget* RtcPage = nullptr;
    QStatusBar* MainStatusBar = nullptr;

    QGroupBox* OverallGroupBox = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* SystemStatPanel = nullptr;
    QLabel* SpeedLoadLabel = nullptr;
    QLabel* CPUSpeedLoadPanel = nullptr;
    QLabel* LoadLabel = nullptr;
    LoadStripChart* CPULoadGraph = nullptr;
    QGroupBox* TempGroupBox = nullptr;
    std::array<QLabel*, 5> ShowSensor{};
    std::array<QLabel*, 5> Temp{};
    std::array<QLabel*, 5> TempStat{};
    QGroupBox* FanGroupBox = nullptr;
    QLabel* Fan1Label = nullptr;
    QLabel* Fan2Label = nullptr;
    QLabel* FanRPM1 = nullptr;
    QLabel* FanRPM2 = nullptr;
    QLabel* Fan1StatusLabel = nullptr;
    QLabel* Fan2StatusLabel = nullptr;

    QGroupBox* SetupTempGroupBox = nullptr;
    QLabel* SetupSensorLabel = nullptr;
    QLabel* WhenLabel = nullptr;
    QLabel* SetupAlm = nullptr;
    QLabel* SetupShDn = nullptr;
    QLineEdit* EvaporatorEdit = nullptr;
    QLineEdit* Sensor1Edit = nullptr;
    std::array<QComboBox*, 5> SetupSensorComboBox{}; // [0] unused: sensor 1 is fixed
    std::array<QComboBox*, 5> ParHighLow{};          // [0] unused
    std::array<LimitEdit*, 5> SensorAlm{};
    std::array<LimitEdit*, 5> SensorShDn{};
    QGroupBox* FanSetupGroupBox = nullptr;
    QLabel* PositionLabel = nullptr;
    QLabel* ModeLabel = nullptr;
    QLabel* ManualLabel = nullptr;
    QLabel* FanMinLabel = nullptr;
    QLabel* FanMaxLabel = nullptr;
    QComboBox* FrontFanModeComboBox = nullptr;
    QComboBox* RearFanModeComboBox = nullptr;
    QSlider* FrontFanManual = nullptr;
    QSlider* RearFanManual = nullptr;

    QGroupBox* Display1GroupBox = nullptr;
    QLabel* DisplayLine1Label = nullptr;
    QLabel* PrimaryTextLabel = nullptr;
    QLabel* SecondaryTextLabel = nullptr;
    QLabel* IntervalLabel = nullptr;
    QComboBox* PrimaryTextComboBox = nullptr;
    QComboBox* SecondaryTextComboBox = nullptr;
    QComboBox* DispLine1Int = nullptr;
    QGroupBox* Display2GroupBox = nullptr;
    QLabel* DisplayLine2Label = nullptr;
    std::array<QLabel*, 3> ParaLabel{};
    std::array<QComboBox*, 3> DispParam{};
    QGroupBox* TrayIconGroupBox = nullptr;
    QLabel* TrayTextLabel = nullptr;
    QComboBox* IconShowComboBox = nullptr;
    QGroupBox* WarningHandlingGroupBox = nullptr;
    QLabel* WarningChoiceLabel = nullptr;
    QComboBox* WarningHandlingComboBox = nullptr;

    QGroupBox* OperationGroupBox = nullptr;
    QPushButton* ViewLogButton = nullptr;
    QPushButton* ClearLogButton = nullptr;
    QGroupBox* ErrorGroupBox = nullptr;
    QPushButton* ErrorViewButton = nullptr;
    QPushButton* SendButton = nullptr;
    QGroupBox* TotalGroupBox = nullptr;
    QLabel* TotalHourlabel = nullptr;
    QLabel* OperHours = nullptr;
    QGroupBox* BootGroupBox = nullptr;
    QLabel* BootControlLabel = nullptr;
    BootTemperatureComboBox* BootTempComboBox = nullptr;
    QGroupBox* TempFormatGroupBox = nullptr;
    QRadioButton* CelsiusRadioButton = nullptr;
    QRadioButton* FahrenheitRadioButton = nullptr;
    QGroupBox* HeaterGroupBox = nullptr;
    QLabel* EffectLabel = nullptr;
    QLabel* HeaterReduceLabel = nullptr;
    QSlider* HeatingSlider = nullptr;
    QLabel* HeatingTimerPanel = nullptr;
    QLabel* Effect100Label = nullptr;
    QLabel* ZeroEffectLabel = nullptr;

    TrayIcon* Tray = nullptr;
    QMenu* TrayMenu = nullptr;
    QAction* OpenAction = nullptr;
    QAction* AboutAction = nullptr;
    QAction* ExitAction = nullptr;

    QTimer* WriteChangesTimer = nullptr;
    QTimer* DisplayIntervalTimer = nullptr;
    QTimer* MaintainTimer = nullptr;
    QTimer* HoursRunTimer = nullptr;
    QTimer* UpdateDataTimer = nullptr;
    QTimer* StatusTimer = nullptr;
    QTimer* ShutDownTimer = nullptr;
    QTimer* BlinkTimer = nullptr;

    HelpWindow* Help() const { return help_; }
    HeaterReduction& Heater() { return *heater_; }

signals:
    // The window came out of the tray (true) or went into it (false).
    void shownChanged(bool shown);
    // After every status evaluation, with what it found.
    void statusEvaluated(const koldan::StatusSnapshot& snapshot);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window (MainWindowControls.cpp).
    void BuildControls();
    QWidget* BuildSystemTab();
    QWidget* BuildSetupTab();
    QWidget* BuildDisplayTab();
    QWidget* BuildMiscTab();
    QWidget* BuildRtcTab();
    void BuildTimers();
    void BuildTray();
    void ApplyAppearance();
    void ConnectSetupHandlers();
    void ConnectDisplayHandlers();
    void ConnectWarningHandling();
    void ShowCpuPass(int speed, int load);
    void CollectCpuPasses();
    void SetRowUsable(int sensor, bool usable);
    void SaveLimits(const std::array<LimitEdit*, 5>& fields, int SensorRecord::*limit,
                    const char* valueName);

    void RunStartup();
    void StartupAfterInitialReads();
    void FinishStartup();
    void RunShutdown();
    // A silent or unplugged unit, and a start at login that waits for it
    // (MainWindowUnattended.cpp).
    void ShowSilentUnit();
    bool WaitForUnit();
    void OnUnitAttached();
    void ShowStartupNotice(const QString& text);
    void PassStartupNotices();
    void OnStatusParsed();
    // Steps of the status evaluation, each under its own guard.
    void ShowSensorStates();
    void ShowSensorRows();
    void ShowFanRows();
    void OnTrayActivated(int reason);
    void MarkAllChangesPending();
    void SendStartupFanReset();

    // Work owned by other subsystems, called at their places in the sequences.
    void CreateLogObjects();
    void ReleaseLogObjects();
    void StartCPUThread();
    void StopCPUThread();
    void WriteOperationRecord();
    void MaintainTimerTimer();
    void ShutDownTimerTimer();
    void BlinkTimerTimer();

    std::unique_ptr<ControllerTransport> transport_;
    std::unique_ptr<PacketExchange> engine_;
    std::unique_ptr<ControllerPackets> packets_;
    std::unique_ptr<StatusMessages> statusMessages_;
    std::unique_ptr<ReportMailer> mailer_;
    // Before the objects that ask through it, which go first.
    std::unique_ptr<WindowPrompts> prompts_;
    std::unique_ptr<LogSizeReminder> logReminder_;
    HelpWindow* help_ = nullptr;
    std::unique_ptr<HeaterReduction> heater_;
    CPUThread* cpuThread_ = nullptr;
    WarningHandler* warnings_ = nullptr;
    ConditionNotifier* notifier_ = nullptr;
    StartOrigin origin_ = StartOrigin::User;
    bool exchangeFailing_ = false;
    bool waitingForUnit_ = false;
    QStringList startupNotices_; // told before the status bar's queue exists
    bool terminationRequested_ = false;
    bool closed_ = false;
    bool everShown_ = false;
    bool fanResetOwed_ = false;
    QDateTime lastStatusAnswer_;
    // What the last evaluation decided; the panel's colour only shows it.
    PanelDecision panel_{QStringLiteral("Initializing"), StatusLevel::Normal};
};

} // namespace koldan
