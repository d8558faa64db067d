// Program entry: one copy per user, then the main window until the user exits.
#include "app/TForm1.h"
#include "link/ControllerLink.h"
#include "link/SimulatedUnit.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("koldan-control");
    QApplication::setApplicationVersion("1.24");
    QApplication::setOrganizationName("Arvenic");
    QApplication::setApplicationDisplayName(koldan::kAppCaption);
    QApplication::setQuitOnLastWindowClosed(false); // the tray keeps the program alive

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Koldan Control Centre: runs a Koldan cooling unit over USB from the desktop and tray.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption simulate(
        "simulate", "Run against the built-in simulated unit instead of a unit on USB.");
    parser.addOption(simulate);
    parser.process(app);

    koldan::SingleInstance instance;
    if (instance.AskRunningCopyToRestore())
        return 0;
    instance.Listen();

    std::unique_ptr<koldan::ControllerTransport> transport;
    if (parser.isSet(simulate))
        transport = std::make_unique<koldan::SimulatedUnit>();
    else
        transport = std::make_unique<koldan::UsbControllerLink>();

    koldan::TForm1 form(std::move(transport));
    if (form.TerminationRequested())
        return 0;

    QObject::connect(&instance, &koldan::SingleInstance::restoreRequested, &form,
                     &koldan::TForm1::RestoreFromTray);
    koldan::SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &koldan::SignalWatcher::terminationRequested, &form,
                     [&form] { form.close(); });
    // The end of the desktop session quits the application: run the same shutdown.
    QObject::connect(&app, &QApplication::aboutToQuit, &form, [&form] { form.FormClose(); });

    form.show();
    app.exec();
    return 0;
}
