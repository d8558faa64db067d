// The "Display" page: the unit's front-panel lines, the tray icon's text and the warning action.
#include "app/ControlFactory.h"
#include "app/MainWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koldan {

namespace {

// Both line-1 boxes offer these texts. The primary starts on the first entry and the secondary on
// the third. Because the boxes are editable, the user can also type a text of their own instead of
// picking one.
const QStringList kLine1Texts{"Speed Load Temp", "Koldan",       "Quorvel",
                              "Super Cooled",    "Mean Machine", "Your own Text"};
// DispLine1IntChange hands the index of this list to Line1IntervalMs and stores it as "Display
// Update Interval". The last entry, index 7 "Never", is the one it handles by stopping the display
// timer.
const QStringList kLine1Intervals{"5 Sec", "10 Sec", "30 Sec", "1 Min",
                                  "3 Min", "5 Min",  "10 Min", "Never"};
// The index chosen in each of the three slots is what ComposeDisplayLine2 passes to ComposeLine2,
// and what SaveDisplayParameters stores as Param1Index to Param3Index. The last entry is blank.
const QStringList kLine2Parameters{
    "Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp", "Sensor 4 temp",
    "Sensor 5 temp",    "CPU Speed",      "CPU Load",      "   "};
// ResetSetupDefaults sets the tray box back to the first of these hints at start-up.
const QStringList kTrayHints{"Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp.",
                             "Sensor 4 temp.",   "Sensor 5 temp.", "CPU speed",
                             "CPU load"};
const QStringList kWarningHandling{"Alarm Sound", "Blinking tray icon", "Open control center",
                                   "Ignore"};

} // namespace

QWidget* MainWindow::BuildDisplayTab()
{
    auto* page = Named<QWidget>("DisplayPage");
    auto* layout = new QVBoxLayout(page);

    Display1GroupBox = Named<QGroupBox>("Display1GroupBox", "Display line 1");
    auto* line1 = new QGridLayout(Display1GroupBox);
    DisplayLine1Label = Label("DisplayLine1Label", "Select the text for display line 1.");
    PrimaryTextLabel = Label("PrimaryTextLabel", "Primary text");
    SecondaryTextLabel = Label("SecondaryTextLabel", "Secondary text");
    IntervalLabel = Label("IntervalLabel", "Interval");
    PrimaryTextComboBox = Choice("PrimaryTextComboBox", kLine1Texts, 0);
    SecondaryTextComboBox = Choice("SecondaryTextComboBox", kLine1Texts, 2);
    // With NoInsert, typed text stays in the line edit and is sent as currentText, but it is never
    // added as a list entry. Start-up later limits both texts to 16 characters.
    for (QComboBox* box : {PrimaryTextComboBox, SecondaryTextComboBox}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    DispLine1Int = Choice("DispLine1Int", kLine1Intervals, 0);
    line1->addWidget(DisplayLine1Label, 0, 0, 1, 3);
    line1->addWidget(PrimaryTextLabel, 1, 0);
    line1->addWidget(SecondaryTextLabel, 1, 1);
    line1->addWidget(IntervalLabel, 1, 2);
    line1->addWidget(PrimaryTextComboBox, 2, 0);
    line1->addWidget(SecondaryTextComboBox, 2, 1);
    line1->addWidget(DispLine1Int, 2, 2);
    layout->addWidget(Display1GroupBox);

    Display2GroupBox = Named<QGroupBox>("Display2GroupBox", "Display line 2");
    auto* line2 = new QGridLayout(Display2GroupBox);
    DisplayLine2Label = Label("DisplayLine2Label", "Select the parameters for display line 2.");
    line2->addWidget(DisplayLine2Label, 0, 0, 1, 3);
    // These are the starting choices per slot: Parameter 1 is "CPU Speed" (5), Parameter 2 is "CPU
    // Load" (6) and Parameter 3 is "Evaporator temp." (0). A stored Param index found at load
    // replaces them.
    const int selected[3] = {5, 6, 0};
    for (int i = 0; i < 3; ++i) {
        // The 1-based number builds both the label text and the object names, from "DispParam1" to
        // "DispParam3".
        const QString n = QString::number(i + 1);
        ParaLabel[i] = Label("Para" + n + "Label", "Parameter " + n);
        DispParam[i] = Choice("DispParam" + n, kLine2Parameters, selected[i]);
        line2->addWidget(ParaLabel[i], 1, i);
        line2->addWidget(DispParam[i], 2, i);
    }
    layout->addWidget(Display2GroupBox);

    auto* lower = new QHBoxLayout;
    TrayIconGroupBox = Named<QGroupBox>("TrayIconGroupBox", "Tray Icon");
    auto* tray = new QVBoxLayout(TrayIconGroupBox);
    TrayTextLabel = Label("TrayTextLabel", "Select tray icon text");
    IconShowComboBox = Choice("IconShowComboBox", kTrayHints, 0);
    tray->addWidget(TrayTextLabel);
    tray->addWidget(IconShowComboBox);
    WarningHandlingGroupBox = Named<QGroupBox>("WarningHandlingGroupBox", "Warning Handling");
    auto* warning = new QVBoxLayout(WarningHandlingGroupBox);
    WarningChoiceLabel = Label("WarningChoiceLabel", "Select which event to trigger");
    WarningHandlingComboBox = Choice("WarningHandlingComboBox", kWarningHandling, 0);
    warning->addWidget(WarningChoiceLabel);
    warning->addWidget(WarningHandlingComboBox);
    lower->addWidget(TrayIconGroupBox);
    lower->addWidget(WarningHandlingGroupBox);
    layout->addLayout(lower);
    // The stretch keeps the three rows of group boxes at the top of the page when the window is
    // taller.
    layout->addStretch();
    return page;
}

} // namespace koldan
