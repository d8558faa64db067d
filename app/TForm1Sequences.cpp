// The two sequences that frame a run: start-up (steps numbered as the window's start-up
// runs them) and shutdown, with the setup defaults they both rely on.
#include "app/TForm1.h"
#include "app/TrayIcon.h"
#include "logs/ReportMailer.h"
#include "monitor/CPUThread.h"
#include "platform/Guard.h"
#include "platform/MessageBox.h"
#include "settings/BootTemperatureComboBox.h"
#include "settings/LimitEdit.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"
#include "status/WarningHandler.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

namespace koldan {

namespace {
constexpr int kFanResetWaitMs = 100;
constexpr int kBootTemperatureDefault = 33; // index of "-33"
} // namespace

void TForm1::RunStartup()
{
    // 2.
    AppDirectory.clear();
    DisplayLine2Text.clear();
    StartupComplete = false;

    // Each step goes on once the unit has answered (or failed) what the one before sent.
    bool unitBeingRead = false;
    Guarded([this, &unitBeingRead] {
        // 3.
        AppDirectory = QCoreApplication::applicationDirPath() + '/';
        CreateLogObjects();

        // 4. The link to the unit.
        UsbReady = false;
        bool opened = false;
        Guarded([this, &opened] {
            transport_->EnsureDriverInstalled();
            opened = transport_->OpenControllerLink();
            if (!opened) {
                ShowMessage("USB connection failed - unable to run program");
                terminationRequested_ = true;
                FormClose();
                QCoreApplication::exit(0);
            }
        });
        UsbReady = opened;
        // 5.
        if (terminationRequested_)
            return;

        // 6.-9.
        StartCPUThread();
        statusMessages_ = std::make_unique<StatusMessages>();
        // A settings file that keeps refusing saves is told once, then in the status bar.
        SettingsReport::Attach(
            this, [this](const QString& text) { statusMessages_->AppendUnlessWaiting(text); });
        PageControl1->setCurrentIndex(0);
        TrayHintIndex = 0;

        // 10.-14.
        ApplyAppearance();
        BootTempComboBox->clear();
        for (int degrees = 0; degrees <= 60; ++degrees)
            BootTempComboBox->addItem(QString::number(-degrees));
        BootTempComboBox->setCurrentIndex(kBootTemperatureDefault);
        setWindowTitle(kAppCaption);
        PageControl1->setTabVisible(4, false);
        qApp->installEventFilter(this);
        PrimaryTextComboBox->lineEdit()->setMaxLength(16);
        SecondaryTextComboBox->lineEdit()->setMaxLength(16);

        // 15.-18.
        ResetSetupDefaults();
        QCoreApplication::processEvents();
        SettingsFile::RemoveLeftovers(SettingsKey::Location());
        {
            const SettingsReport::Gathering oneBox; // all the loads' problems in one box
            LoadSensorSettings();
            LoadDisplaySettings();
            LoadUnitSettings();
        }
        WriteOperationRecord();
        FanSettingsPending = PrimaryTextPending = DisplayParamsPending = HigherLowerPending =
            SensorNamesPending = UnitLetterPending = WarningLimitsPending = ShutdownLimitsPending =
                BootTemperaturePending = false;
        ShowPrimaryNext = true;

        // 19.
        packets_->ReadInitialPackets();
        engine_->Then([this] { StartupAfterInitialReads(); });
        unitBeingRead = true;
    });
    // 23. Also after a failure: the window opens with whatever was done.
    if (!unitBeingRead)
        StartupComplete = true;
}

void TForm1::StartupAfterInitialReads()
{
    const bool waiting = Guarded([this] {
        // 20.
        for (QTimer* timer : {WriteChangesTimer, DisplayIntervalTimer, MaintainTimer, HoursRunTimer,
                              UpdateDataTimer, StatusTimer})
            timer->start();
        // 21.-22. The fans' reset follows the reads after a short wait.
        FanSettingsPending = false;
        engine_->Pause(kFanResetWaitMs);
        fanResetOwed_ = true;
        engine_->Then([this] { FinishStartup(); });
    });
    if (!waiting)
        StartupComplete = true;
}

void TForm1::FinishStartup()
{
    Guarded([this] { SendStartupFanReset(); });
    // 23.
    StartupComplete = true;
}

void TForm1::SendStartupFanReset()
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
    packets_->WriteFanBootPacket();
}

void TForm1::ResetSetupDefaults()
{
    for (int i = 1; i < 5; ++i)
        ParHighLow[i]->setCurrentIndex(1); // "Lower"
    SensorAlm[0]->setValue(-10);
    for (int i = 1; i < 5; ++i)
        SensorAlm[i]->setValue(5);
    for (LimitEdit* limit : SensorShDn)
        limit->setValue(0);
    IconShowComboBox->setCurrentIndex(0);
    WarningHandlingComboBox->setCurrentIndex(0);
    BootTempComboBox->setCurrentIndex(kBootTemperatureDefault);
    MarkAllChangesPending();
}

void TForm1::MarkAllChangesPending()
{
    FanSettingsPending = PrimaryTextPending = DisplayParamsPending = UnitLetterPending =
        HigherLowerPending = SensorNamesPending = WarningLimitsPending = ShutdownLimitsPending =
            BootTemperaturePending = true;
}

void TForm1::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    Guarded([this] { RunShutdown(); });
}

void TForm1::RunShutdown()
{
    for (QTimer* timer : {HeatingCountDownTimer, MaintainTimer, UpdateDataTimer, StatusTimer,
                          DisplayIntervalTimer, WriteChangesTimer})
        timer->stop();
    TrayIcon1->SetAnimate(false);
    warnings_->Stop(); // a pending shutdown ends with the control centre

    if (WindowCountsVisible() && !OperHours->isHidden())
        packets_->Config.OperationHours = OperHours->text().toInt();
    // Only the exit's own frames go out now (with an exchange still running, the exit is
    // bounded by its time-out and theirs). Frames owed to the unit before the exit frames
    // are handed to the engine here, ahead of them. Each write swallows its own failure so
    // the later steps always run.
    engine_->DropWaiting();
    try {
        packets_->WriteConfigPacket();
    } catch (...) {
    }
    try {
        packets_->BlankDisplay();
    } catch (...) {
    }
    // The window does not wait for the unit: the frames go out, with their time-outs, while
    // the process ends.
    engine_->FinishForExit();
    TrayIcon1->Icon()->hide(); // the program is gone for the user from here on
    StopCPUThread();
    ReleaseLogObjects();
    mailer_.reset(); // a report on its way would post into the list released here
    statusMessages_.reset();
    transport_->ExitHook();
}

} // namespace koldan
