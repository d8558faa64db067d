// Program entry: one copy per user, then the main window until the user exits.
#include "app/TForm1.h"
#include "app/UnitMisbehaviour.h"
#include "display/FrontPanelWindow.h"
#include "link/ControllerLink.h"
#include "link/SimulatedUnit.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "status/WarningHandler.h"

#include <QApplication>
#include <QCommandLineParser>
#include <memory>

int main(int argc, char* argv[])
{
    // The command line is read before the window system is touched, so that --help and
    // --version also work without a display.
    bool simulated = false;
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
        parser.process(commandLine);
        simulated = parser.isSet(simulate);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("koldan-control");
    QApplication::setApplicationVersion("1.24");
    QApplication::setOrganizationName("Arvenic");
    QApplication::setApplicationDisplayName(koldan::kAppCaption);
    QApplication::setQuitOnLastWindowClosed(false); // the tray keeps the program alive

    // Signals that arrive during start-up wait in the watcher until the loop runs.
    koldan::SignalWatcher signalWatcher;
    koldan::SingleInstance instance;
    if (instance.AskRunningCopyToRestore())
        return 0;
    instance.Listen();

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

    koldan::TForm1 form(std::move(transport));
    if (form.TerminationRequested())
        return 0;
    // Trying the program on the simulated unit never powers the computer off.
    form.Warnings()->SetSimulatedUnit(simulated);

    QObject::connect(&instance, &koldan::SingleInstance::restoreRequested, &form,
                     &koldan::TForm1::RestoreFromTray);
    QObject::connect(&signalWatcher, &koldan::SignalWatcher::terminationRequested, &form,
                     [&form] { form.close(); });
    // The end of the desktop session quits the application: run the same shutdown.
    QObject::connect(&app, &QApplication::aboutToQuit, &form, [&form] { form.FormClose(); });

    form.show();
    if (frontPanel) {
        frontPanel->move(form.frameGeometry().topRight() + QPoint(16, 0));
        frontPanel->show();
        // The simulated unit's panel goes into the tray and comes back with the window.
        QObject::connect(&form, &koldan::TForm1::shownChanged, frontPanel.get(),
                         &QWidget::setVisible);
    }
    app.exec();
    return 0;
}
