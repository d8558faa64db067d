// Building the main window: its pages in their tabs and its status bar.
#include "app/ControlFactory.h"
#include "app/HistoryTab.h"
#include "app/MainWindow.h"

#include <QStatusBar>
#include <QTabWidget>

namespace koldan {

void MainWindow::BuildControls()
{
    Tabs = Named<QTabWidget>("Tabs");
    SystemPage = BuildSystemTab();
    SetupPage = BuildSetupTab();
    DisplayPage = BuildDisplayTab();
    MiscPage = BuildMiscTab();
    RtcPage = BuildRtcTab();
    // The order of these calls sets the tab indices: System is 0 and RTC is 4, the index that
    // start-up hides. The tab from AddHistoryTab is added after these five, so it comes sixth.
    Tabs->addTab(SystemPage, "System");
    Tabs->addTab(SetupPage, "Setup");
    Tabs->addTab(DisplayPage, "Display");
    Tabs->addTab(MiscPage, "Misc.");
    Tabs->addTab(RtcPage, "RTC");
    AddHistoryTab(*this);
    setCentralWidget(Tabs);

    MainStatusBar = Named<QStatusBar>("MainStatusBar");
    // The bar shows no size grip and fills its own background.
    MainStatusBar->setSizeGripEnabled(false);
    MainStatusBar->setAutoFillBackground(true);
    setStatusBar(MainStatusBar);
}

} // namespace koldan
