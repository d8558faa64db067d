// What a user away from the window is told: a unit that stopped answering, and a start at
// login that tells its problems by notifications instead of boxes and waits for the unit.
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "platform/DesktopNotification.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <utility>

namespace koldan {

namespace {

const QString kNoAnswer = QStringLiteral("No answer from the unit");
const QString kUnplugged = QStringLiteral("Unit unplugged");
const QString kUnknownValue = QStringLiteral("--");
const QString kNotConnected =
    QStringLiteral("Koldan unit not connected - waiting for it to be plugged in");
const QString kNotPermitted =
    QStringLiteral("Koldan unit not permitted - waiting for it to be plugged in again");

} // namespace

void MainWindow::OnExchangeFailed()
{
    exchangeFailing_ = true;
    if (closed_ || !StartupComplete || !WindowCountsVisible())
        return; // nothing is shown before start-up, as with an answer
    Guarded([this] { ShowSilentUnit(); });
    UpdateTrayHint();
    emit statusEvaluated(CurrentSnapshot());
}

void MainWindow::ShowSilentUnit()
{
    const QString text = transport_->UnitAttached() ? kNoAnswer : kUnplugged;
    // A unit silent while critical stays critical: a pending shutdown goes on, its blink
    // keeping the panel red. Otherwise silence shows as a warning, without the warning
    // action: what it would warn about is unknown.
    const bool pending = ShutDownTimer->isActive();
    panel_ = {text, pending ? StatusLevel::Critical : StatusLevel::Warning};
    ShowText(SystemStatPanel, text);
    if (!pending)
        SetTextColour(SystemStatPanel, StatusColourOrange);
    const QColor plain = palette().color(QPalette::WindowText);
    for (int i = 0; i < 5; ++i) {
        if (Temp[i]->isHidden())
            continue; // an absent sensor stays hidden
        ShowText(Temp[i], kUnknownValue);
        ShowText(TempStat[i], kUnknownValue);
        SetTextColour(TempStat[i], plain);
    }
    for (QLabel* fan : {FanRPM1, FanRPM2, Fan1StatusLabel, Fan2StatusLabel}) {
        ShowText(fan, kUnknownValue);
        SetTextColour(fan, plain);
    }
    TrayHintOverride.Set(text);
}

bool MainWindow::WaitForUnit()
{
    const bool watching = transport_->WatchForUnit([this] {
        // Told on the USB library's thread: the start-up runs on this one.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { OnUnitAttached(); }); }, Qt::QueuedConnection);
    });
    if (!watching)
        return false;
    waitingForUnit_ = true;
    // A unit this user may not open is waited for too: the notice told the remedy, and the
    // unit is taken up once it is plugged in again with the rule in place.
    const QString waiting = transport_->UnitRefused() ? kNotPermitted : kNotConnected;
    Tray->SetDisconnected(true);
    Tray->SetHint(QString(kAppCaption) + '\n' + waiting);
    MainStatusBar->showMessage(waiting);
    ShowText(SystemStatPanel, QStringLiteral("Unit not connected"));
    SetTextColour(SystemStatPanel, StatusColourOrange);
    return true;
}

void MainWindow::OnUnitAttached()
{
    if (!waitingForUnit_ || closed_)
        return;
    transport_->StopWatchingForUnit();
    waitingForUnit_ = false;
    Tray->SetDisconnected(false);
    Tray->SetHint(kAppCaption);
    MainStatusBar->clearMessage();
    startupNotices_.clear(); // they told of the attempt that found no unit
    RunStartup();            // as if just started; waits again if the unit cannot be taken up
    if (StartupComplete)
        ShowText(SystemStatPanel, QStringLiteral("Initializing"));
    // The monitor started here feeds the tray as it would a window put there.
    if (StartupComplete && WindowCountsVisible())
        StartInTray();
}

void MainWindow::ShowStartupNotice(const QString& text)
{
    Notify(QStringLiteral("Koldan Control Centre"), text, Urgency::Normal);
    if (statusMessages_)
        statusMessages_->Append(text);
    else
        startupNotices_ << text; // the status bar's queue is made later in the start-up
}

void MainWindow::PassStartupNotices()
{
    for (const QString& text : std::exchange(startupNotices_, {}))
        statusMessages_->Append(text);
}

} // namespace koldan
