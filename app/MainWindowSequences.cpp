// The two sequences that frame a run: start-up (steps numbered as the window's start-up
// runs them) and shutdown, with the setup defaults they both rely on.
#include "app/BootTemperatureComboBox.h"
#include "app/HeaterReduction.h"
#include "app/LimitEdit.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "app/TypingLimit.h"
#include "logs/ReportMailer.h"
#include "monitor/CPUThread.h"
#include "platform/Guard.h"
#include "platform/MessageBox.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"
#include "status/ConditionNotifier.h"
#include "status/WarningHandler.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

namespace koldan {

namespace {
constexpr int kFanResetWaitMs = 100;
constexpr int kBootTemperatureDefault = 33; // index of "-33"
} // namespace

void MainWindow::RunStartup()
{
    // 2.
    AppDirectory.clear();
    DisplayLine2Text.clear();
    StartupComplete = false;

    // Started at login nobody waits at the screen: what start-up would show in a box is told
    // by a notification and the status bar, and start-up goes on to watch the unit.
    const bool unattended = origin_ == StartOrigin::Login;
    MessagePresenter boxes;
    if (unattended)
        boxes = SetMessagePresenter([this](const QString& text) { ShowStartupNotice(text); });
    const auto restoreBoxes = qScopeGuard([&] {
        if (unattended)
            SetMessagePresenter(boxes);
    });

    // Each step goes on once the unit has answered (or failed) what the one before sent.
    bool unitBeingRead = false;
    Guarded([this, &unitBeingRead] {
        // 3. Made once: a start that waited for the unit runs this sequence again.
        AppDirectory = QCoreApplication::applicationDirPath() + '/';
        if (!OperationLog)
            CreateLogObjects();

        // 4. The link to the unit.
        UsbReady = false;
        bool opened = false;
        Guarded([this, &opened] {
            transport_->EnsureDriverInstalled();
            opened = transport_->OpenControllerLink();
            // Started at login, the program waits in the tray for the unit to be plugged in.
            if (opened || (origin_ == StartOrigin::Login && WaitForUnit()))
                return;
            ShowMessage(transport_->UnitRefused()
                            ? QStringLiteral("USB connection failed - unable to run program")
                            : QStringLiteral("USB connection failed - unable to run program\n"
                                             "No Koldan unit was found on USB: plug the unit in, "
                                             "then start the control centre again."));
            terminationRequested_ = true;
            FormClose();
            QCoreApplication::exit(0);
        });
        UsbReady = opened;
        // 5.
        if (terminationRequested_ || waitingForUnit_)
            return;

        // 6.-9.
        StartCPUThread();
        statusMessages_ = std::make_unique<StatusMessages>();
        PassStartupNotices();
        // A settings file that keeps refusing saves is told once, then in the status bar.
        SettingsReport::Attach(
            this, [this](const QString& text) { statusMessages_->AppendUnlessWaiting(text); });
        Tabs->setCurrentIndex(0);
        TrayHintIndex = 0;

        // 10.-14.
        ApplyAppearance();
        BootTempComboBox->clear();
        for (int degrees = 0; degrees <= 60; ++degrees)
            BootTempComboBox->addItem(QString::number(-degrees));
        BootTempComboBox->setCurrentIndex(kBootTemperatureDefault);
        setWindowTitle(kAppCaption);
        Tabs->setTabVisible(4, false);
        qApp->installEventFilter(this);
        new TypingLimit(PrimaryTextComboBox->lineEdit(), 16); // the shutdown's text is longer
        SecondaryTextComboBox->lineEdit()->setMaxLength(16);

        // 15.-18.
        ResetSetupDefaults();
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
        StartupComplete = !waitingForUnit_;
}

void MainWindow::StartupAfterInitialReads()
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

void MainWindow::FinishStartup()
{
    Guarded([this] { SendStartupFanReset(); });
    // 23.
    StartupComplete = true;
}

void MainWindow::SendStartupFanReset()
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

void MainWindow::ResetSetupDefaults()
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

void MainWindow::MarkAllChangesPending()
{
    FanSettingsPending = PrimaryTextPending = DisplayParamsPending = UnitLetterPending =
        HigherLowerPending = SensorNamesPending = WarningLimitsPending = ShutdownLimitsPending =
            BootTemperaturePending = true;
}

void MainWindow::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    Guarded([this] { RunShutdown(); });
}

void MainWindow::RunShutdown()
{
    heater_->Countdown().Stop();
    for (QTimer* timer :
         {MaintainTimer, UpdateDataTimer, StatusTimer, DisplayIntervalTimer, WriteChangesTimer})
        timer->stop();
    Tray->SetAnimate(false);
    // Only the exit's own frames go out now (with an exchange still running, the exit is
    // bounded by its time-out and theirs).
    engine_->DropWaiting();
    // Asked to end during the wait after a power-off request (logind ends the session soon
    // after it): the unit's final command goes ahead of the other exit frames.
    const bool poweringOff = warnings_->FinalCommandOwed();
    warnings_->SendOwedFinalCommand();
    notifier_->ControlCentreClosing(poweringOff);
    transport_->StopWatchingForUnit();
    warnings_->Stop(); // a pending shutdown ends with the control centre

    if (WindowCountsVisible() && !OperHours->isHidden())
        packets_->Config.OperationHours = OperHours->text().toInt();
    // Each write swallows its own failure so the later steps always run.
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
    Tray->Icon()->hide(); // the program is gone for the user from here on
    StopCPUThread();
    ReleaseLogObjects();
    mailer_.reset(); // a report on its way would post into the list released here
    statusMessages_.reset();
    transport_->ExitHook();
}

} // namespace koldan
