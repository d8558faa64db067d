// The "Misc." page: the logs, the operation hours, the boot temperature, the temperature unit and
// the heater.
#include "app/BootTemperatureComboBox.h"
#include "app/ControlFactory.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "platform/Guard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace koldan {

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
    // Only the Report button is connected here. The View, Clear and error View buttons are
    // connected by ConnectLogButtons once CreateLogObjects has made the logs at start-up.
    connect(SendButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SendButtonClick(); }); });
    error->addWidget(ErrorViewButton);
    error->addWidget(SendButton);

    TotalGroupBox = Named<QGroupBox>("TotalGroupBox", "Total");
    auto* total = new QHBoxLayout(TotalGroupBox);
    TotalHourlabel = Label("TotalHourlabel", "Operation hours");
    // The panel shows "-1" until it is given a value. At shutdown RunShutdown reads its text with
    // toInt into Config.OperationHours, as long as the window counts as visible and the panel is
    // not hidden. Its text must therefore stay a plain integer.
    OperHours = MakePanel("-1", TotalGroupBox, "OperHours", 90);
    total->addWidget(TotalHourlabel);
    total->addWidget(OperHours);

    BootGroupBox = Named<QGroupBox>("BootGroupBox", "Boot Control");
    auto* boot = new QHBoxLayout(BootGroupBox);
    BootControlLabel = Label("BootControlLabel", "Boot temperature");
    // The box is empty here. Start-up fills it with "0" to "-60" and selects index 33 ("-33").
    // SaveBootTemperature turns the selected text into tenths of a degree.
    BootTempComboBox = Named<BootTemperatureComboBox>("BootTempComboBox");
    boot->addWidget(BootControlLabel);
    boot->addWidget(BootTempComboBox);

    TempFormatGroupBox = Named<QGroupBox>("TempFormatGroupBox", "Temperature Format");
    auto* format = new QHBoxLayout(TempFormatGroupBox);
    CelsiusRadioButton = Named<QRadioButton>("CelsiusRadioButton", "Celsius");
    FahrenheitRadioButton = Named<QRadioButton>("FahrenheitRadioButton", "Fahrenheit");
    // Celsius is only the starting state. LoadUnitSettings sets both buttons from the stored
    // "FahrenCel" value.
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
    // The range 0 to 10 matches the "0%" and "100%" labels at its ends, and the slider starts at
    // full effect.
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
    // The empty fourth row takes all the spare height, so the three rows of boxes stay at the top.
    grid->setRowStretch(3, 1);
    return page;
}

} // namespace koldan
