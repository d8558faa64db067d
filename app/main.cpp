// Program entry: one copy per user, then the main window until the user exits.
#include "app/FrontPanelWindow.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/StatusCommand.h"
#include "app/UnitMisbehaviour.h"
#include "link/ControllerLink.h"
#include "link/SimulatedUnit.h"
#include "platform/MessageBox.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QtMessageHandler gQtMessageHandler = nullptr;

void ExplainMissingDisplay(QtMsgType type, const QMessageLogContext& context,
                           const QString& message)
{
    if (type != QtFatalMsg) {
        if (gQtMessageHandler)
            gQtMessageHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    std::fprintf(stderr, "koldan-control needs a graphical desktop session (X11 or Wayland), and "
                         "none could be reached.\n"
                         "Start it from the desktop, or set DISPLAY or WAYLAND_DISPLAY. "
                         "--help and --version work without one.\n");
    std::_Exit(1);
}

const char* const kStatusHelp =
    "\n\nSTATUS\n"
    "--status asks the running copy (it never opens the unit itself) and prints the state,\n"
    "each connected sensor with reading, state and limits, both fans, the display lines,\n"
    "a pending shutdown and the time of the unit's last answer. --json prints one object\n"
    "per line (keys in the manual page: man koldan-control); --prometheus the same figures\n"
    "as koldan_* metrics. --watch prints again at every evaluation of the unit's status.\n"
    "Exit codes: 0 normal, 1 warning, 2 critical or a shutdown pending, 3 unknown (no\n"
    "running copy, the unit not answering, a stale reading, a wrong option).";

int StatusCommand(bool json, bool prometheus, bool watch)
{
    if (json && prometheus) {
        std::fprintf(stderr, "koldan-control: --json and --prometheus exclude each other\n");
        return 3;
    }
    if (watch && prometheus) {
        std::fprintf(stderr, "koldan-control: --watch works with --json or plain text\n");
        return 3;
    }
    const koldan::StatusFormat format = json         ? koldan::StatusFormat::Json
                                        : prometheus ? koldan::StatusFormat::Prometheus
                                                     : koldan::StatusFormat::Text;
    return koldan::RunStatusCommand(format, watch);
}

} // namespace

int main(int argc, char* argv[])
{
    // The command line is read before the window system is touched, so that --help and
    // --version also work without a display.
    bool simulated = false;
    bool minimized = false;
    {
        QCoreApplication commandLine(argc, argv);
        QCoreApplication::setApplicationName("koldan-control");
        QCoreApplication::setApplicationVersion("1.24");
        QCommandLineParser parser;
        parser.setApplicationDescription("Koldan Control Centre: runs a Koldan cooling unit over "
                                         "USB from the desktop and the tray.");
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption simulate(
            "simulate", "Run against the built-in simulated unit instead of a unit on USB.");
        parser.addOption(simulate);
        const QCommandLineOption startMinimized(
            "minimized", "Start in the tray without showing the window (as when started with "
                         "the desktop); the unit is watched from the first status answer on.");
        parser.addOption(startMinimized);
        const QCommandLineOption status(
            "status", "Print the running copy's status of the unit and end; see STATUS above.");
        const QCommandLineOption json("json", "With --status: one JSON object per answer.");
        const QCommandLineOption prometheus(
            "prometheus", "With --status: the Prometheus text format, for a textfile collector.");
        const QCommandLineOption watch(
            "watch", "With --status: an answer at every status evaluation, until interrupted.");
        parser.addOptions({status, json, prometheus, watch});
        parser.setApplicationDescription(parser.applicationDescription() + kStatusHelp);
        parser.process(commandLine);
        if (parser.isSet(status) || parser.isSet(json) || parser.isSet(prometheus) ||
            parser.isSet(watch))
            return StatusCommand(parser.isSet(json), parser.isSet(prometheus), parser.isSet(watch));
        simulated = parser.isSet(simulate);
        minimized = parser.isSet(startMinimized);
    }

    // Without a window system Qt ends the process with an abort and advice that does not
    // apply; say what is missing instead.
    gQtMessageHandler = qInstallMessageHandler(ExplainMissingDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(gQtMessageHandler);
    QApplication::setApplicationName("koldan-control");
    QApplication::setApplicationVersion("1.24");
    QApplication::setOrganizationName("Arvenic");
    QApplication::setQuitOnLastWindowClosed(false); // the tray keeps the program alive
    koldan::SetMessageCaption(koldan::kAppCaption);
    koldan::UseWindowMessageBoxes(nullptr);

    // A termination request (logout, shutdown, a service manager) is honoured from here on,
    // also while start-up runs or a message box is open: the boxes are closed, each as if
    // cancelled, and the normal shutdown runs.
    koldan::SignalWatcher signalWatcher;
    bool terminationRequested = false;
    koldan::MainWindow* running = nullptr;
    QObject::connect(&signalWatcher, &koldan::SignalWatcher::terminationRequested, &app, [&] {
        terminationRequested = true;
        koldan::CloseModalBoxes();
        // Closed from the main loop, after what the boxes' answers set going.
        if (running)
            QMetaObject::invokeMethod(running, &QWidget::close, Qt::QueuedConnection);
    });

    koldan::SingleInstance instance;
    if (instance.AskRunningCopyToRestore())
        return 0;
    const koldan::SingleInstance::Claim claim = instance.Listen();
    if (claim == koldan::SingleInstance::Claim::SocketUnavailable) {
        // A shared name others could take first is no way out: this copy runs on its own.
        QString problem;
        koldan::SingleInstance::SocketPath(&problem);
        std::fprintf(stderr,
                     "koldan-control: no private place for the single-instance socket (%s); "
                     "running without the single-instance check and --status\n",
                     qPrintable(problem.isEmpty() ? QStringLiteral("it cannot listen") : problem));
    }
    if (claim == koldan::SingleInstance::Claim::AnotherCopyRuns) {
        // A copy that started at the same moment is the running one; its socket may take
        // a moment to appear.
        for (int attempt = 0; attempt < 20 && !instance.AskRunningCopyToRestore(); ++attempt)
            QThread::msleep(100);
        return 0;
    }

    std::unique_ptr<koldan::ControllerTransport> transport;
    std::unique_ptr<koldan::FrontPanelWindow> frontPanel;
    if (simulated) {
        // The simulated unit's display gets a window of its own, so the user sees what a
        // real unit's front panel would show.
        auto unit = std::make_unique<koldan::SimulatedUnit>();
        frontPanel = std::make_unique<koldan::FrontPanelWindow>();
        koldan::SimulatedUnit* shown = unit.get();
        unit->onDisplayChanged = [shown, panel = frontPanel.get()] {
            const std::string line1 = shown->DisplayLine1();
            const std::string line2 = shown->DisplayLine2();
            panel->ShowLines(QByteArray(line1.data(), static_cast<qsizetype>(line1.size())),
                             QByteArray(line2.data(), static_cast<qsizetype>(line2.size())));
        };
        frontPanel->AddControls(new koldan::UnitMisbehaviour(*unit));
        transport = std::move(unit);
    } else {
        transport = std::make_unique<koldan::UsbControllerLink>();
    }

    // Started with the desktop nobody waits at the screen: start-up problems are told without
    // boxes, and a unit not yet plugged in is waited for.
    koldan::MainWindow form(std::move(transport),
                            minimized ? koldan::StartOrigin::Login : koldan::StartOrigin::User);
    if (form.TerminationRequested() || terminationRequested) {
        if (terminationRequested) {
            koldan::CloseModalBoxes();
            form.EndSession();
        }
        // A start that failed says why in a box: the program ends once the user closed it.
        koldan::WhenModalBoxesClosed([] { QCoreApplication::quit(); });
    } else {
        running = &form;
        // Trying the program on the simulated unit never powers the computer off.
        form.Session().SetSimulatedUnit(simulated);

        QObject::connect(&instance, &koldan::SingleInstance::restoreRequested, &form,
                         &koldan::MainWindow::RestoreFromTray);
        koldan::ServeStatus(instance, form.Session());
        // The end of the desktop session quits the application: run the same shutdown.
        QObject::connect(&app, &QApplication::aboutToQuit, &form, [&form] { form.EndSession(); });

        if (minimized)
            form.StartInTray();
        else
            form.show();
        if (frontPanel) {
            frontPanel->FollowWindow(&form);
            frontPanel->setVisible(form.isVisible());
            // The simulated unit's panel goes into the tray and comes back with the window.
            QObject::connect(&form, &koldan::MainWindow::shownChanged, frontPanel.get(),
                             &QWidget::setVisible);
        }
    }
    app.exec();
    return 0;
}
