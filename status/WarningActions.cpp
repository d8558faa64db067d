// The window's side of warnings and the critical shutdown: it hands the warning handler the
// controls and operations it needs, forwards the evaluations and ticks, and stores the
// user's choice of warning action.
#include "app/TForm1.h"
#include "app/TrayIcon.h"
#include "platform/Guard.h"
#include "settings/SettingsKey.h"
#include "status/WarningHandler.h"

#include <QComboBox>

namespace koldan {

void TForm1::ConnectWarningHandling()
{
    WarningHost host;
    host.choice = WarningHandlingComboBox;
    host.statePanel = SystemStatPanel;
    host.primaryText = PrimaryTextComboBox;
    host.shutDownTimer = ShutDownTimer;
    host.blinkTimer = BlinkTimer;
    host.displayIntervalTimer = DisplayIntervalTimer;
    host.statusQueue = [this] { return StatusQueue(); };
    host.appDirectory = [this] { return AppDirectory; };
    host.animateTray = [this](bool animate) { TrayIcon1->SetAnimate(animate); };
    host.bringForward = [this] { RestoreFromTray(); };
    host.writeErrorRecord = [this] { WriteErrorRecord(); };
    host.setDisplayLine2 = [this](const QByteArray& text) { DisplayLine2Text = text; };
    host.markDisplayPending = [this] { PrimaryTextPending = DisplayParamsPending = true; };
    host.resetSetupDefaults = [this] { ResetSetupDefaults(); };
    host.sendShutdownCommand = [this] { packets_->SendShutdownCommand(); };
    warnings_ = new WarningHandler(std::move(host), this);

    // Only the user's choice is stored; loading and resetting the choice store nothing.
    connect(WarningHandlingComboBox, &QComboBox::activated, this,
            [this] { Guarded([this] { WarningHandlingComboBoxChange(); }); });
}

void TForm1::RunWarningAction()
{
    Guarded([this] { warnings_->RunWarningAction(); });
}

void TForm1::StartCriticalShutdown()
{
    Guarded([this] { warnings_->StartCriticalShutdown(); });
}

void TForm1::BlinkTimerTimer()
{
    warnings_->BlinkTimerTimer();
}

void TForm1::ShutDownTimerTimer()
{
    warnings_->ShutDownTimerTimer();
}

void TForm1::WarningHandlingComboBoxChange()
{
    SettingsKey::OpenForStore().WriteInteger("Warning handling Index",
                                             WarningHandlingComboBox->currentIndex());
}

} // namespace koldan
