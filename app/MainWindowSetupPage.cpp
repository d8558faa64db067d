// The "Setup" page: the sensors' locations and limits, and the fans.
#include "app/ControlFactory.h"
#include "app/LimitEdit.h"
#include "app/MainWindow.h"
#include "settings/FanModes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace koldan {

namespace {

// The list for the second sensor, the only one that offers "Ambient". Entry 0 must stay
// "Optional": the edit handlers compare the chosen text with item 0, and the status code compares
// it with "Optional", to decide whether the sensor's row is usable and shown.
const QStringList kSensor2Locations{"Optional",          "Ambient",    "Surface microfreezer",
                                    "Surface rearcover", "Compressor", "Graphic Processor",
                                    "Harddisk"};
// The list for the third to fifth sensors, which is the same but without "Ambient".
const QStringList kSensorLocations{"Optional",   "Surface microfreezer", "Surface rearcover",
                                   "Compressor", "Graphic Processor",    "Harddisk"};
// The edit handlers compare a mode box's current index with FanManual and pass it to
// PresetForMode, so the order of these entries must match those values.
const QStringList kFanModes{"Normal", "Low noise", "Turbo", "Manual"};

} // namespace

// The setup handlers and the status code reach every control made here through these members, so
// this must run before ConnectSetupHandlers, which dereferences them.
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

    // The evaporator row has a fixed name and a fixed "Higher" and no combo boxes, so
    // SetupSensorComboBox[0] and ParHighLow[0] are never made. That is why the handlers for
    // locations and Higher/Lower start at index 1.
    EvaporatorEdit = Named<QLineEdit>("EvaporatorEdit", "Evaporator");
    EvaporatorEdit->setReadOnly(true);
    Sensor1Edit = Named<QLineEdit>("Sensor1Edit", "Higher");
    Sensor1Edit->setReadOnly(true);
    grid->addWidget(EvaporatorEdit, 1, 0);
    grid->addWidget(Sensor1Edit, 1, 1);
    // Row 0 of the grid holds the headings, so sensor i sits on row i + 1. Each of the five
    // sensors gets its warning and shut-down fields.
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        SensorAlm[i] = MakeLimitEdit("Sensor" + n + "Alm");
        SensorShDn[i] = MakeLimitEdit("Sensor" + n + "ShDn");
        if (i > 0) {
            SetupSensorComboBox[i] =
                Choice("SetupSensorComboBox" + n, i == 1 ? kSensor2Locations : kSensorLocations, 0);
            // The box is editable so the user can type a location. NoInsert keeps typed text out
            // of the list, so item 0 stays "Optional" for the fitted test.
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
    // Each slider starts at the lowest manual speed and disabled. Choosing "Manual" in the fan's
    // mode box enables it.
    for (QSlider* slider : {FrontFanManual, RearFanManual}) {
        slider->setRange(kManualSpeedMin, kManualSpeedMax);
        slider->setSingleStep(1);
        slider->setPageStep(100);
        slider->setValue(kManualSpeedMin);
        slider->setEnabled(false);
    }
    // These labels stay disabled until a mode box is set to Manual or a slider is enabled.
    for (QLabel* label : {ManualLabel, FanMinLabel, FanMaxLabel})
        label->setEnabled(false);
    fans->addWidget(PositionLabel, 0, 0);
    fans->addWidget(ModeLabel, 0, 1);
    // The Min, Manual and Max headings sit over columns 2 to 4, which each slider spans below
    // them.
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

} // namespace koldan
