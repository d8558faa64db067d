// Building the main window's tabs and controls with their captions and lists.
#include "app/BootTemperatureComboBox.h"
#include "app/HistoryTab.h"
#include "app/LimitEdit.h"
#include "app/LoadStripChart.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "platform/Guard.h"
#include "settings/FanModes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace koldan {

namespace {

template <typename Widget, typename... Args> Widget* Named(const QString& name, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

QLabel* Label(const QString& name, const QString& text)
{
    return Named<QLabel>(name, text);
}

QComboBox* Choice(const QString& name, const QStringList& items, int selected)
{
    auto* box = Named<QComboBox>(name);
    box->addItems(items);
    box->setCurrentIndex(selected);
    return box;
}

LimitEdit* MakeLimitEdit(const QString& name)
{
    return Named<LimitEdit>(name);
}

const QStringList kSensor2Locations{"Optional",          "Ambient",    "Surface microfreezer",
                                    "Surface rearcover", "Compressor", "Graphic Processor",
                                    "Harddisk"};
const QStringList kSensorLocations{"Optional",   "Surface microfreezer", "Surface rearcover",
                                   "Compressor", "Graphic Processor",    "Harddisk"};
const QStringList kFanModes{"Normal", "Low noise", "Turbo", "Manual"};
const QStringList kLine1Texts{"Speed Load Temp", "Koldan",       "Quorvel",
                              "Super Cooled",    "Mean Machine", "Your own Text"};
const QStringList kLine1Intervals{"5 Sec", "10 Sec", "30 Sec", "1 Min",
                                  "3 Min", "5 Min",  "10 Min", "Never"};
const QStringList kLine2Parameters{
    "Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp", "Sensor 4 temp",
    "Sensor 5 temp",    "CPU Speed",      "CPU Load",      "   "};
const QStringList kTrayHints{"Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp.",
                             "Sensor 4 temp.",   "Sensor 5 temp.", "CPU speed",
                             "CPU load"};
const QStringList kWarningHandling{"Alarm Sound", "Blinking tray icon", "Open control center",
                                   "Ignore"};

} // namespace

void MainWindow::BuildControls()
{
    Tabs = Named<QTabWidget>("Tabs");
    SystemPage = BuildSystemTab();
    SetupPage = BuildSetupTab();
    DisplayPage = BuildDisplayTab();
    MiscPage = BuildMiscTab();
    RtcPage = BuildRtcTab();
    Tabs->addTab(SystemPage, "System");
    Tabs->addTab(SetupPage, "Setup");
    Tabs->addTab(DisplayPage, "Display");
    Tabs->addTab(MiscPage, "Misc.");
    Tabs->addTab(RtcPage, "RTC");
    AddHistoryTab(*this);
    setCentralWidget(Tabs);

    MainStatusBar = Named<QStatusBar>("MainStatusBar");
    MainStatusBar->setSizeGripEnabled(false);
    MainStatusBar->setAutoFillBackground(true);
    setStatusBar(MainStatusBar);
}

QWidget* MainWindow::BuildSystemTab()
{
    auto* page = Named<QWidget>("SystemPage");
    auto* layout = new QVBoxLayout(page);

    OverallGroupBox = Named<QGroupBox>("OverallGroupBox", "Overall");
    auto* overall = new QGridLayout(OverallGroupBox);
    StatusLabel = Label("StatusLabel", "Status");
    SystemStatPanel = MakePanel("Initializing", OverallGroupBox, "SystemStatPanel", 260);
    QFont bold = SystemStatPanel->font();
    bold.setBold(true);
    SystemStatPanel->setFont(bold);
    SetTextColour(SystemStatPanel, StatusColourGreen);
    SetBackgroundColour(SystemStatPanel, StatusColourSilver);
    SpeedLoadLabel = Label("SpeedLoadLabel", "CPU speed");
    CPUSpeedLoadPanel = MakePanel("MHz ", OverallGroupBox, "CPUSpeedLoadPanel", 260);
    LoadLabel = Label("LoadLabel", "CPU load");
    CPULoadGraph = Named<LoadStripChart>("CPULoadGraph");
    CPULoadGraph->setMinimumSize(220, 48);
    CPUSpeedLoadPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    overall->addWidget(StatusLabel, 0, 0);
    overall->addWidget(SystemStatPanel, 0, 1);
    overall->addWidget(SpeedLoadLabel, 1, 0);
    overall->addWidget(CPUSpeedLoadPanel, 1, 1);
    overall->addWidget(LoadLabel, 2, 0);
    overall->addWidget(CPULoadGraph, 2, 1);
    layout->addWidget(OverallGroupBox);

    TempGroupBox = Named<QGroupBox>("TempGroupBox", "Temperatures");
    auto* temps = new QGridLayout(TempGroupBox);
    const QStringList locations{"Evaporator", "Ambient", "Optional", "Optional", "Optional"};
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        ShowSensor[i] = MakePanel(locations[i], TempGroupBox, "ShowSensor" + n, 170);
        Temp[i] = MakePanel("-", TempGroupBox, "Temp" + n, 170);
        TempStat[i] = MakePanel("", TempGroupBox, "TempStat" + n, 170);
        temps->addWidget(ShowSensor[i], i, 0);
        temps->addWidget(Temp[i], i, 1);
        temps->addWidget(TempStat[i], i, 2);
        if (i > 0) {
            ShowSensor[i]->hide();
            Temp[i]->hide();
            TempStat[i]->hide();
        }
    }
    layout->addWidget(TempGroupBox);

    FanGroupBox = Named<QGroupBox>("FanGroupBox", "Fans");
    auto* fans = new QGridLayout(FanGroupBox);
    Fan1Label = Label("Fan1Label", "Front (Condenser)");
    Fan2Label = Label("Fan2Label", "Rear  (Exhaust)");
    FanRPM1 = MakePanel("0 RPM", FanGroupBox, "FanRPM1", 170);
    FanRPM2 = MakePanel("0 RPM", FanGroupBox, "FanRPM2", 170);
    Fan1StatusLabel = Label("Fan1StatusLabel", "");
    Fan2StatusLabel = Label("Fan2StatusLabel", "");
    // Opaque, so that a changed text repaints the label alone, not the tab behind it.
    for (QLabel* label : {Fan1StatusLabel, Fan2StatusLabel}) {
        label->setAutoFillBackground(true);
        FixSize(label, 170);
    }
    fans->addWidget(Fan1Label, 0, 0);
    fans->addWidget(FanRPM1, 0, 1);
    fans->addWidget(Fan1StatusLabel, 0, 2);
    fans->addWidget(Fan2Label, 1, 0);
    fans->addWidget(FanRPM2, 1, 1);
    fans->addWidget(Fan2StatusLabel, 1, 2);
    layout->addWidget(FanGroupBox);
    layout->addStretch();
    return page;
}

QWidget* MainWindow::BuildSetupTab()
{
    auto* page = Named<QWidget>("SetupPage");
    auto* layout = new QVBoxLayout(page);

    SetupTempGroupBox = Named<QGroupBox>("SetupTempGroupBox", "Temperatures");
    auto* grid = new QGridLayout(SetupTempGroupBox);
    SetupSensorLabel = Label("SetupSensorLabel", "Sensor name/location");
    WhenLabel = Label("WhenLabel", "When");
    SetupAlm = Label("SetupAlm", "Warning");
    SetupShDn = Label("SetupShDn", "Shut-down");
    grid->addWidget(SetupSensorLabel, 0, 0);
    grid->addWidget(WhenLabel, 0, 1);
    grid->addWidget(SetupAlm, 0, 2);
    grid->addWidget(SetupShDn, 0, 3);

    EvaporatorEdit = Named<QLineEdit>("EvaporatorEdit", "Evaporator");
    EvaporatorEdit->setReadOnly(true);
    Sensor1Edit = Named<QLineEdit>("Sensor1Edit", "Higher");
    Sensor1Edit->setReadOnly(true);
    grid->addWidget(EvaporatorEdit, 1, 0);
    grid->addWidget(Sensor1Edit, 1, 1);
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        SensorAlm[i] = MakeLimitEdit("Sensor" + n + "Alm");
        SensorShDn[i] = MakeLimitEdit("Sensor" + n + "ShDn");
        if (i > 0) {
            SetupSensorComboBox[i] =
                Choice("SetupSensorComboBox" + n, i == 1 ? kSensor2Locations : kSensorLocations, 0);
            SetupSensorComboBox[i]->setEditable(true);
            SetupSensorComboBox[i]->setInsertPolicy(QComboBox::NoInsert);
            ParHighLow[i] = Choice("Par" + n + "HighLow", {"Higher", "Lower"}, 0);
            grid->addWidget(SetupSensorComboBox[i], i + 1, 0);
            grid->addWidget(ParHighLow[i], i + 1, 1);
        }
        grid->addWidget(SensorAlm[i], i + 1, 2);
        grid->addWidget(SensorShDn[i], i + 1, 3);
    }
    layout->addWidget(SetupTempGroupBox);

    FanSetupGroupBox = Named<QGroupBox>("FanSetupGroupBox", "Fans");
    auto* fans = new QGridLayout(FanSetupGroupBox);
    PositionLabel = Label("PositionLabel", "Position");
    ModeLabel = Label("ModeLabel", "Mode");
    ManualLabel = Label("ManualLabel", "Manual");
    FanMinLabel = Label("FanMinLabel", "Min");
    FanMaxLabel = Label("FanMaxLabel", "Max");
    FrontFanModeComboBox = Choice("FrontFanModeComboBox", kFanModes, 0);
    RearFanModeComboBox = Choice("RearFanModeComboBox", kFanModes, 0);
    FrontFanManual = Named<QSlider>("FrontFanManual", Qt::Horizontal);
    RearFanManual = Named<QSlider>("RearFanManual", Qt::Horizontal);
    for (QSlider* slider : {FrontFanManual, RearFanManual}) {
        slider->setRange(kManualSpeedMin, kManualSpeedMax);
        slider->setSingleStep(1);
        slider->setPageStep(100);
        slider->setValue(kManualSpeedMin);
        slider->setEnabled(false);
    }
    for (QLabel* label : {ManualLabel, FanMinLabel, FanMaxLabel})
        label->setEnabled(false);
    fans->addWidget(PositionLabel, 0, 0);
    fans->addWidget(ModeLabel, 0, 1);
    fans->addWidget(FanMinLabel, 0, 2, Qt::AlignLeft);
    fans->addWidget(ManualLabel, 0, 3, Qt::AlignCenter);
    fans->addWidget(FanMaxLabel, 0, 4, Qt::AlignRight);
    fans->addWidget(Label("FrontPositionLabel", "Front"), 1, 0);
    fans->addWidget(FrontFanModeComboBox, 1, 1);
    fans->addWidget(FrontFanManual, 1, 2, 1, 3);
    fans->addWidget(Label("RearPositionLabel", "Rear"), 2, 0);
    fans->addWidget(RearFanModeComboBox, 2, 1);
    fans->addWidget(RearFanManual, 2, 2, 1, 3);
    layout->addWidget(FanSetupGroupBox);
    layout->addStretch();
    return page;
}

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
    const int selected[3] = {5, 6, 0};
    for (int i = 0; i < 3; ++i) {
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
    layout->addStretch();
    return page;
}

QWidget* MainWindow::BuildMiscTab()
{
    auto* page = Named<QWidget>("MiscPage");
    auto* grid = new QGridLayout(page);

    OperationGroupBox = Named<QGroupBox>("OperationGroupBox", "Operation Log");
    auto* operation = new QHBoxLayout(OperationGroupBox);
    ViewLogButton = Named<QPushButton>("ViewLogButton", "&View");
    ClearLogButton = Named<QPushButton>("ClearLogButton", "&Clear");
    operation->addWidget(ViewLogButton);
    operation->addWidget(ClearLogButton);

    ErrorGroupBox = Named<QGroupBox>("ErrorGroupBox", "Error Log");
    auto* error = new QHBoxLayout(ErrorGroupBox);
    ErrorViewButton = Named<QPushButton>("ErrorViewButton", "V&iew");
    SendButton = Named<QPushButton>("SendButton", "Report");
    connect(SendButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SendButtonClick(); }); });
    error->addWidget(ErrorViewButton);
    error->addWidget(SendButton);

    TotalGroupBox = Named<QGroupBox>("TotalGroupBox", "Total");
    auto* total = new QHBoxLayout(TotalGroupBox);
    TotalHourlabel = Label("TotalHourlabel", "Operation hours");
    OperHours = MakePanel("-1", TotalGroupBox, "OperHours", 90);
    total->addWidget(TotalHourlabel);
    total->addWidget(OperHours);

    BootGroupBox = Named<QGroupBox>("BootGroupBox", "Boot Control");
    auto* boot = new QHBoxLayout(BootGroupBox);
    BootControlLabel = Label("BootControlLabel", "Boot temperature");
    BootTempComboBox = Named<BootTemperatureComboBox>("BootTempComboBox");
    boot->addWidget(BootControlLabel);
    boot->addWidget(BootTempComboBox);

    TempFormatGroupBox = Named<QGroupBox>("TempFormatGroupBox", "Temperature Format");
    auto* format = new QHBoxLayout(TempFormatGroupBox);
    CelsiusRadioButton = Named<QRadioButton>("CelsiusRadioButton", "Celsius");
    FahrenheitRadioButton = Named<QRadioButton>("FahrenheitRadioButton", "Fahrenheit");
    CelsiusRadioButton->setChecked(true);
    format->addWidget(CelsiusRadioButton);
    format->addWidget(FahrenheitRadioButton);

    // Built complete but never shown or enabled in this program.
    HeaterGroupBox = Named<QGroupBox>("HeaterGroupBox", "Heater Control");
    auto* heater = new QGridLayout(HeaterGroupBox);
    EffectLabel = Label("EffectLabel", "Effect");
    HeaterReduceLabel = Label("HeaterReduceLabel", "Remaning time heating is reduced");
    HeaterReduceLabel->setEnabled(false);
    HeatingSlider = Named<QSlider>("HeatingSlider", Qt::Horizontal);
    HeatingSlider->setRange(0, 10);
    HeatingSlider->setValue(10);
    HeatingTimerPanel = MakePanel("0 Min", HeaterGroupBox, "HeatingTimerPanel", 70);
    ZeroEffectLabel = Label("ZeroEffectLabel", "0%");
    Effect100Label = Label("Effect100Label", "100%");
    heater->addWidget(EffectLabel, 0, 0);
    heater->addWidget(ZeroEffectLabel, 1, 0);
    heater->addWidget(HeatingSlider, 1, 1);
    heater->addWidget(Effect100Label, 1, 2);
    heater->addWidget(HeaterReduceLabel, 2, 0, 1, 2);
    heater->addWidget(HeatingTimerPanel, 2, 2);
    HeaterGroupBox->setEnabled(false);
    HeaterGroupBox->hide();

    grid->addWidget(OperationGroupBox, 0, 0);
    grid->addWidget(ErrorGroupBox, 0, 1);
    grid->addWidget(TotalGroupBox, 1, 0);
    grid->addWidget(BootGroupBox, 1, 1);
    grid->addWidget(TempFormatGroupBox, 2, 0);
    grid->addWidget(HeaterGroupBox, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* MainWindow::BuildRtcTab()
{
    // The unit's clock and weekday start-up schedule: present, but disabled for the run.
    // Choosing a day makes its time list usable.
    auto* page = Named<QWidget>("RtcPage");
    auto* layout = new QGridLayout(page);
    layout->addWidget(Label("RtcClockLabel", "Unit clock"), 0, 0);
    layout->addWidget(Named<QPushButton>("RtcSetClockButton", "Set to this computer's time"), 0, 1);
    QStringList times;
    for (int minutes = 0; minutes < 24 * 60; minutes += 30)
        times << QStringLiteral("%1:%2")
                     .arg(minutes / 60, 2, 10, QChar('0'))
                     .arg(minutes % 60, 2, 10, QChar('0'));
    const QStringList days{"Monday", "Tuesday",  "Wednesday", "Thursday",
                           "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < days.size(); ++i) {
        auto* day = Named<QCheckBox>("RtcDay" + QString::number(i + 1), days[i]);
        auto* time = Choice("RtcTime" + QString::number(i + 1), times, 16);
        time->setEnabled(false);
        connect(day, &QCheckBox::toggled, time, &QWidget::setEnabled);
        layout->addWidget(day, i + 1, 0);
        layout->addWidget(time, i + 1, 1);
    }
    page->setEnabled(false);
    return page;
}

} // namespace koldan
