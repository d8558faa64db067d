#include "app/MainWindow.h"

#include "app/HeaterReduction.h"
#include "app/HelpWindow.h"
#include "app/MessageBoxes.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowPrompts.h"
#include "logs/ReportMailer.h"
#include "monitor/CPUThread.h"
#include "platform/Guard.h"
#include "platform/MessageBox.h"
#include "settings/SettingsReport.h"
#include "status/ConditionNotifier.h"
#include "status/WarningHandler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

namespace koldan {

namespace {

constexpr int kStatusFaultCodes = 80;
const QColor kOrangeText{229, 103, 1};

QTimer* MakeTimer(QObject* parent, const char* name, int interval)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(interval);
    return timer;
}

// A tray host that speaks StatusNotifierItem sends an activation for a left click and never
// a double click.
bool TrayHostSpeaksStatusNotifier()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<ControllerTransport> transport, StartOrigin origin,
                       QWidget* parent)
    : QMainWindow(parent), transport_(std::move(transport)), origin_(origin)
{
    setObjectName("MainWindow");
    UseWindowMessageBoxes(this);
    prompts_ = std::make_unique<WindowPrompts>(this);
    transport_->showMessage = [](const std::string& text) {
        ShowMessage(QString::fromStdString(text));
    };
    ExchangeHost host;
    host.usbReady = [this] { return UsbReady; };
    // The lost-connection message describes a lasting condition: queued once while it waits,
    // so a long unplugging does not keep the status bar saying so after the link is back.
    host.queueStatus = [this](const std::string& text) {
        if (statusMessages_)
            statusMessages_->AppendUnlessWaiting(QString::fromStdString(text));
        OnExchangeFailed();
    };
    host.showMessage = [](const std::string& text) { ShowMessage(QString::fromStdString(text)); };
    engine_ = std::make_unique<PacketExchange>(*transport_, std::move(host));
    packets_ = std::make_unique<ControllerPackets>(*engine_, Sensors);
    packets_->onStatusParsed = [this] { OnStatusParsed(); };
    packets_->onConfigParsed = [this](int hours) { OperHours->setText(QString::number(hours)); };
    // A unit on USB may keep an exchange waiting for seconds: never on the window's thread.
    // One that answers at once (the simulated unit) is driven in place, with the same pauses
    // between the start-up reads as the unit on USB gets.
    if (!transport_->AnswersAtOnce())
        engine_->RunOnWorkerThread();
    engine_->onInlinePause = [](int milliseconds) {
        QThread::msleep(static_cast<unsigned>(milliseconds));
    };

    // 1. The window and its controls.
    BuildControls();
    BuildTimers();
    BuildTray();
    ConnectSetupHandlers();
    ConnectDisplayHandlers();
    heater_ = std::make_unique<HeaterReduction>(HeaterControls{HeatingSlider, EffectLabel,
                                                               HeaterReduceLabel, HeatingTimerPanel,
                                                               SystemStatPanel},
                                                *prompts_, ModalDialogOpen, this);
    ConnectWarningHandling();
    notifier_ = new ConditionNotifier(this);
    notifier_->SetWarningsIgnored(
        [this] { return WarningHandlingComboBox->currentIndex() == IgnoreChoice; });
    connect(this, &MainWindow::statusEvaluated, notifier_, &ConditionNotifier::Follow);
    setWindowTitle(kAppCaption);
    setWindowIcon(Tray->AnimationFrames().first());
    // Fixed in size, so no maximise button; the customise hint asks every platform to offer
    // only the buttons named.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    RunStartup();
    // Fixed once: a size that followed the contents would relayout and repaint the whole
    // window whenever a value's text got wider or narrower.
    setFixedSize(sizeHint());
}

MainWindow::~MainWindow()
{
    FormClose();
    SettingsReport::Detach(this);
}

void MainWindow::BuildTimers()
{
    WriteChangesTimer = MakeTimer(this, "WriteChangesTimer", 4000);
    DisplayIntervalTimer = MakeTimer(this, "DisplayIntervalTimer", 50000000);
    MaintainTimer = MakeTimer(this, "MaintainTimer", 30000);
    MaintainTimer->setSingleShot(true); // the log check runs once, 30 s after start
    HoursRunTimer = MakeTimer(this, "HoursRunTimer", 3600000);
    UpdateDataTimer = MakeTimer(this, "UpdateDataTimer", 3000);
    StatusTimer = MakeTimer(this, "StatusTimer", 1500);
    ShutDownTimer = MakeTimer(this, "ShutDownTimer", 180000);
    BlinkTimer = MakeTimer(this, "BlinkTimer", 300);
    HoursRunTimer->setTimerType(Qt::VeryCoarseTimer);
    // Started together at start-up, the periodic ticks keep to exact multiples of their
    // intervals so that ticks falling due together wake the program once, not once each.
    for (QTimer* timer : {WriteChangesTimer, DisplayIntervalTimer, UpdateDataTimer, StatusTimer})
        timer->setTimerType(Qt::PreciseTimer);

    auto guarded = [](auto handler) { return [handler] { Guarded(handler); }; };
    // The ticks that talk to the unit are skipped while an exchange is still running.
    connect(WriteChangesTimer, &QTimer::timeout, this, guarded([this] {
                if (!engine_->Busy())
                    WriteChangesTimerTimer();
            }));
    connect(DisplayIntervalTimer, &QTimer::timeout, this, guarded([this] {
                if (!engine_->Busy())
                    DisplayIntervalTimerTimer();
            }));
    connect(MaintainTimer, &QTimer::timeout, this, guarded([this] { MaintainTimerTimer(); }));
    // The hours tick has no guard of its own: a failure there goes to the framework.
    connect(HoursRunTimer, &QTimer::timeout, this, [this] { HoursRunTimerTimer(); });
    connect(UpdateDataTimer, &QTimer::timeout, this, guarded([this] { UpdateDataTimerTimer(); }));
    connect(StatusTimer, &QTimer::timeout, this, guarded([this] { StatusTimerTimer(); }));
    connect(ShutDownTimer, &QTimer::timeout, this, guarded([this] { ShutDownTimerTimer(); }));
    connect(BlinkTimer, &QTimer::timeout, this, guarded([this] { BlinkTimerTimer(); }));
}

void MainWindow::BuildTray()
{
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName("TrayMenu");
    OpenAction = TrayMenu->addAction("Open");
    OpenAction->setObjectName("OpenAction");
    TrayMenu->addSeparator();
    AboutAction = TrayMenu->addAction("About");
    AboutAction->setObjectName("AboutAction");
    TrayMenu->addSeparator();
    ExitAction = TrayMenu->addAction("Exit");
    ExitAction->setObjectName("ExitAction");
    connect(OpenAction, &QAction::triggered, this, [this] { Open1Click(); });
    connect(AboutAction, &QAction::triggered, this, [this] { About1Click(); });
    connect(ExitAction, &QAction::triggered, this, [this] { Exit1Click(); });

    Tray = new TrayIcon(this);
    Tray->SetMenu(TrayMenu); // the tray opens it on a right click
    Tray->SetHint(kAppCaption);
    connect(Tray, &TrayIcon::activated, this, [this](int reason) { OnTrayActivated(reason); });
    connect(IconShowComboBox, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { IconShowComboBoxChange(); }); });
    Tray->Show();
}

void MainWindow::ApplyAppearance()
{
    SetTextColour(SetupAlm, kOrangeText);
    // The manual sliders show no thumb until a manual mode is chosen.
    for (QSlider* slider : {FrontFanManual, RearFanManual})
        ShowSliderThumb(slider, false);
    const QColor greyed = palette().color(QPalette::Button);
    SetBackgroundColour(EvaporatorEdit, greyed);
    SetBackgroundColour(Sensor1Edit, greyed);
    for (int sensor = 2; sensor < 5; ++sensor)
        SetRowUsable(sensor, false); // rows 3 to 5 start greyed until a location is chosen
}

void MainWindow::StatusTimerTimer()
{
    if (closed_ || !statusMessages_)
        return;
    CollectCpuPasses();
    QString text = MainStatusBar->currentMessage();
    if (!statusMessages_->Empty())
        text = statusMessages_->TakeOldest();
    else if (!exchangeFailing_ && panel_.level == StatusLevel::Normal &&
             packets_->Status.SystemState < kStatusFaultCodes)
        text = QStringLiteral("Status: ok");
    if (text != MainStatusBar->currentMessage()) {
        MainStatusBar->showMessage(text);
        MainStatusBar->repaint();
    }
}

void MainWindow::UpdateDataTimerTimer()
{
    if (closed_ || engine_->Busy())
        return;
    CollectCpuPasses();
    ComposeDisplayLine2();
    const int answered = packets_->StatusAnswers();
    packets_->RequestStatus();
    // The unit answers again after silence or a re-plug: read what start-up could not.
    engine_->Then([this, answered] {
        Guarded([this, answered] {
            if (packets_->StatusAnswers() != answered &&
                (!packets_->ConfigRead() || !packets_->FanBootRead())) {
                packets_->ReadMissingRecords();
                engine_->Then([this] { Guarded([this] { SendStartupFanReset(); }); });
            }
        });
    });
}

void MainWindow::HoursRunTimerTimer()
{
    ShowText(OperHours, QString::number(OperHours->text().toInt() + 1), true);
}

void MainWindow::IconShowComboBoxChange()
{
    TrayHintIndex = IconShowComboBox->currentIndex();
    if (cpuThread_)
        cpuThread_->SetTrayHintIndex(TrayHintIndex);
    UpdateTrayHint();
}

void MainWindow::OnStatusParsed()
{
    lastStatusAnswer_ = QDateTime::currentDateTime();
    exchangeFailing_ = false;
    if (!StartupComplete || !WindowCountsVisible())
        return;
    Guarded([this] { UpdateSensorAvailability(); });
    EvaluateStatus();
    // The hint follows every evaluation, so a warning that has cleared leaves it at once.
    UpdateTrayHint();
    emit statusEvaluated(CurrentSnapshot());
}

void MainWindow::Open1Click()
{
    RestoreFromTray();
}

void MainWindow::About1Click()
{
    ShowMessage(kAppCaption);
}

void MainWindow::Exit1Click()
{
    close();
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
    if (cpuThread_)
        cpuThread_->SetWindowVisible(true);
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
    FormClose();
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
    if (cpuThread_)
        cpuThread_->SetWindowVisible(true);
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
            ShowHelpTopic(Tabs->currentIndex());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace koldan
