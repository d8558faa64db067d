#include "app/MainWindow.h"

#include "app/ControlFactory.h"
#include "app/DisplayPage.h"
#include "app/HelpWindow.h"
#include "app/HistoryTab.h"
#include "app/MessageBoxes.h"
#include "app/MiscPage.h"
#include "app/RtcPage.h"
#include "app/SetupPage.h"
#include "app/SystemPage.h"
#include "app/TrayIcon.h"
#include "app/WindowGeometry.h"
#include "app/WindowPrompts.h"
#include "link/usb/UsbLibrary.h"
#include "platform/AlarmSound.h"
#include "platform/Guard.h"
#include "platform/MessageBox.h"
#include "status/WarningHandler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

namespace koldan {

namespace {

// A tray host that speaks StatusNotifierItem sends an activation for a left click and never
// a double click.
bool TrayHostSpeaksStatusNotifier()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// A page of fixed arrangement keeps its size in a larger window; the room goes beside it.
QWidget* AtTopLeft(QWidget* page)
{
    auto* holder = new QWidget;
    auto* layout = new QGridLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page, 0, 0);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    return holder;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<ControllerTransport> transport, StartOrigin origin,
                       QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName("MainWindow");
    UseWindowMessageBoxes(this);
    prompts_ = std::make_unique<WindowPrompts>(this);
    session_ = std::make_unique<UnitSession>(std::move(transport), *prompts_, origin);
    session_->Warnings().Sound().SetFallback([] { QApplication::beep(); });

    BuildPages();
    BuildTray();
    FollowSession();
    setWindowTitle(kAppCaption);
    setWindowIcon(tray_->AnimationFrames().first());
    // The customise hint asks every platform to offer only the buttons named.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    tabs_->setCurrentIndex(0);
    qApp->installEventFilter(this);

    session_->Start();
    // The first start opens at the size the pages ask for; later ones where the user left it.
    resize(sizeHint());
    RestoreWindowGeometry(*this);
}

MainWindow::~MainWindow()
{
    EndSession();
}

void MainWindow::BuildPages()
{
    tabs_ = Named<QTabWidget>("Tabs");
    tabs_->addTab(AtTopLeft(new SystemPage(*session_)), "System");
    tabs_->addTab(AtTopLeft(new SetupPage(*session_)), "Setup");
    tabs_->addTab(new DisplayPage(session_->Settings()), "Display");
    tabs_->addTab(new MiscPage(*session_), "Misc.");
    // The clock page is built but never a tab: no key, click or state of the window shows it.
    QWidget* rtc = BuildRtcPage();
    rtc->setParent(this);
    rtc->hide();
    AddHistoryTab(*tabs_, *session_);
    setCentralWidget(tabs_);

    statusBar_ = Named<QStatusBar>("MainStatusBar");
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setAutoFillBackground(true);
    setStatusBar(statusBar_);
}

void MainWindow::BuildTray()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName("TrayMenu");
    QAction* open = trayMenu_->addAction("Open");
    open->setObjectName("OpenAction");
    trayMenu_->addSeparator();
    QAction* about = trayMenu_->addAction("About");
    about->setObjectName("AboutAction");
    trayMenu_->addSeparator();
    QAction* exit = trayMenu_->addAction("Exit");
    exit->setObjectName("ExitAction");
    connect(open, &QAction::triggered, this, &MainWindow::RestoreFromTray);
    connect(about, &QAction::triggered, this, &MainWindow::OnAboutRequested);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    tray_ = new TrayIcon(this);
    tray_->SetMenu(trayMenu_); // the tray opens it on a right click
    tray_->SetHint(kAppCaption);
    connect(tray_, &TrayIcon::activated, this, &MainWindow::OnTrayActivated);
    tray_->Show();
}

void MainWindow::FollowSession()
{
    UnitSession& session = *session_;
    connect(&session, &UnitSession::statusBarTextChanged, this, [this](const QString& text) {
        statusBar_->showMessage(text);
        statusBar_->repaint();
    });
    connect(&session, &UnitSession::trayHintChanged, this,
            [this](const QString& hint) { tray_->SetHint(hint); });
    connect(&session, &UnitSession::evaluated, this,
            [this](const StatusSnapshot& snapshot) { tray_->SetLevel(snapshot.level); });
    connect(&session, &UnitSession::trayAnimationRequested, this,
            [this](bool animate) { tray_->SetAnimate(animate); });
    connect(&session, &UnitSession::bringForwardRequested, this, &MainWindow::RestoreFromTray);
    connect(&session, &UnitSession::waitingForUnitChanged, this, &MainWindow::OnWaitingForUnit);
}

void MainWindow::OnWaitingForUnit(bool waiting, const QString& text)
{
    tray_->SetDisconnected(waiting);
    tray_->SetHint(waiting ? QString(kAppCaption) + '\n' + text : QString(kAppCaption));
    if (waiting)
        statusBar_->showMessage(text);
    else
        statusBar_->clearMessage();
    // The monitor started with the unit feeds the tray as it would a window put there.
    if (!waiting && everShown_)
        session_->StartWatching();
}

void MainWindow::OnAboutRequested()
{
    auto* box = new QMessageBox(QMessageBox::Information, "About Koldan Control Centre",
                                kAppCaption, QMessageBox::Ok, this);
    box->setObjectName("AboutBox");
    box->setInformativeText(
        QStringLiteral(
            "Runs a Koldan compressor cooler over USB: shows its temperatures and fans, warns "
            "and shuts the computer down when it reports a critical condition, edits its "
            "settings, and keeps logs and a history.<br><br>"
            "Licence: GNU General Public License, version 3 or later "
            "(GPL-3.0-or-later).<br>"
            "Qt %1, libusb %2")
            .arg(QString::fromLatin1(qVersion()), QString::fromStdString(usb::LibraryVersion())));
    OpenWindowModal(box); // window-modal, closed with the others at exit
}

void MainWindow::EndSession()
{
    if (closed_)
        return;
    closed_ = true;
    SaveWindowGeometry(*this);
    session_->Finish();
    tray_->Icon()->hide(); // the program is gone for the user from here on
}

void MainWindow::RestoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::StartInTray()
{
    // As if shown and minimised at once: the window counts as visible from here on, so the
    // unit's status answers are evaluated and acted on as with a window put in the tray.
    everShown_ = true;
    session_->StartWatching();
}

void MainWindow::OnTrayActivated(int reason)
{
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::DoubleClick:
        RestoreFromTray();
        break;
    case QSystemTrayIcon::Trigger:
        // A plain left click does nothing, except where the tray never reports a double
        // click: there it is the only way back to the window.
        if (TrayHostSpeaksStatusNotifier())
            RestoreFromTray();
        break;
    default:
        break; // the right click's menu is opened by the tray itself
    }
}

void MainWindow::ShowHelpTopic(int tabIndex)
{
    if (!help_)
        help_ = new HelpWindow(this); // made on first use: most runs never open it
    help_->ShowTopic(HelpTopicForTab(tabIndex));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    EndSession();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimised, the window lives in the tray and leaves the taskbar; without a tray to
    // come back from it stays an ordinary minimised window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    everShown_ = true;
    emit shownChanged(true);
    // From its first showing on the window counts as visible, also in the tray: the monitor
    // keeps feeding the tray hint and the unit's display there.
    session_->StartWatching();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    emit shownChanged(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ShowHelpTopic(tabs_->currentIndex());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace koldan
