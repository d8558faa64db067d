// The window's side of warnings and the critical shutdown: it hands the warning handler the
// controls and operations it needs, forwards the evaluations and ticks, and stores the
// user's choice of warning action.
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "platform/AlarmSound.h"
#include "platform/Guard.h"
#include "settings/SettingsKey.h"
#include "status/WarningHandler.h"

#include <QApplication>
#include <QComboBox>

namespace koldan {

void MainWindow::ConnectWarningHandling()
{
    WarningHost host;
    host.warningChoice = [this] { return WarningHandlingComboBox->currentIndex(); };
    host.blinkStatePanel = [this] {
        const bool red = TextColour(SystemStatPanel) == StatusColourRed;
        SetTextColour(SystemStatPanel, red ? StatusColourSilver : StatusColourRed);
    };
    host.setPrimaryText = [this](const QString& text) { PrimaryTextComboBox->setEditText(text); };
    host.shutDownTimer = ShutDownTimer;
    host.blinkTimer = BlinkTimer;
    host.displayIntervalTimer = DisplayIntervalTimer;
    host.statusQueue = [this] { return StatusQueue(); };
    host.appDirectory = [this] { return AppDirectory; };
    host.animateTray = [this](bool animate) { Tray->SetAnimate(animate); };
    host.bringForward = [this] { RestoreFromTray(); };
    host.writeErrorRecord = [this] { WriteErrorRecord(); };
    host.setDisplayLine2 = [this](const QByteArray& text) { DisplayLine2Text = text; };
    host.markDisplayPending = [this] { PrimaryTextPending = DisplayParamsPending = true; };
    host.resetSetupDefaults = [this] { ResetSetupDefaults(); };
    host.sendShutdownCommand = [this] { packets_->SendShutdownCommand(); };
    warnings_ = new WarningHandler(std::move(host), this);
    warnings_->Sound().SetFallback([] { QApplication::beep(); });

    // Only the user's choice is stored; loading and resetting the choice store nothing.
    connect(WarningHandlingComboBox, &QComboBox::activated, this,
            [this] { Guarded([this] { WarningHandlingComboBoxChange(); }); });
}

void MainWindow::BlinkTimerTimer()
{
    warnings_->BlinkTimerTimer();
}

void MainWindow::ShutDownTimerTimer()
{
    warnings_->ShutDownTimerTimer();
}

void MainWindow::WarningHandlingComboBoxChange()
{
    SettingsKey::OpenForStore().WriteInteger("Warning handling Index",
                                             WarningHandlingComboBox->currentIndex());
}

} // namespace koldan
