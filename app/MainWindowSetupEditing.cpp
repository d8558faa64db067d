// The rules by which the user edits the sensors, the fans, the boot temperature and the
// temperature unit. Edits change memory and mark their group; the write-changes tick
// stores them.
#include "app/BootTemperatureComboBox.h"
#include "app/LimitEdit.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "platform/Guard.h"
#include "settings/FanModes.h"
#include "status/Conversions.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

namespace koldan {

void MainWindow::SetRowUsable(int sensor, bool usable)
{
    SetUsable(ParHighLow[sensor], usable);
    SetUsable(SensorAlm[sensor], usable);
    SetUsable(SensorShDn[sensor], usable);
}

void MainWindow::ConnectSetupHandlers()
{
    for (int i = 1; i < 5; ++i) {
        // Only the user's own choices and typing count: the program sets these texts too.
        connect(SetupSensorComboBox[i], &QComboBox::activated, this,
                [this, i] { Guarded([this, i] { SetupSensorComboBoxChange(i); }); });
        connect(SetupSensorComboBox[i]->lineEdit(), &QLineEdit::textEdited, this,
                [this, i] { Guarded([this, i] { SetupSensorComboBoxChange(i); }); });
        connect(ParHighLow[i], &QComboBox::activated, this, [this, i] { ParHighLowChange(i); });
    }
    for (int i = 0; i < 5; ++i) {
        for (bool warning : {true, false}) {
            LimitEdit* field = warning ? SensorAlm[i] : SensorShDn[i];
            // Values the program puts in run the same handler as the user's.
            connect(field, &QSpinBox::textChanged, this,
                    [this, field, i, warning] { SensorLimitChange(field, i, warning); });
        }
    }
    connect(FrontFanModeComboBox, &QComboBox::activated, this,
            [this] { Guarded([this] { FanModeComboBoxChange(true); }); });
    connect(RearFanModeComboBox, &QComboBox::activated, this,
            [this] { Guarded([this] { FanModeComboBoxChange(false); }); });
    connect(FrontFanManual, &QSlider::valueChanged, this, [this] { FanManualChange(true); });
    connect(RearFanManual, &QSlider::valueChanged, this, [this] { FanManualChange(false); });
    connect(BootTempComboBox, &QComboBox::activated, this, [this] { BootTempComboBoxChange(); });
    connect(CelsiusRadioButton, &QRadioButton::clicked, this, [this] { TemperatureUnitClick(); });
    connect(FahrenheitRadioButton, &QRadioButton::clicked, this,
            [this] { TemperatureUnitClick(); });
    BootTempComboBox->SetDisplayText([this](const QString& celsius) {
        return UseCelsius ? celsius : QString::number(CtoF(celsius.toInt()));
    });
}

void MainWindow::SetupSensorComboBoxChange(int sensor)
{
    QComboBox* location = SetupSensorComboBox[sensor];
    const QString text = location->currentText();
    ShowSensor[sensor]->setText(text);
    Sensors[sensor].name = text;
    if (sensor >= 2) {
        // Entry 0 is "Optional"; any other entry or a typed text names a location.
        const bool fitted = text != location->itemText(0);
        SetRowUsable(sensor, fitted);
        for (QLabel* panel : {ShowSensor[sensor], Temp[sensor], TempStat[sensor]})
            panel->setVisible(fitted);
    }
    SensorNamesPending = true;
}

void MainWindow::ParHighLowChange(int)
{
    HigherLowerPending = true; // the flag itself follows when the tick stores the choice
}

void MainWindow::SensorLimitChange(LimitEdit* field, int sensor, bool warning)
{
    if (field->IsEmpty())
        return; // an emptied field keeps the last limit
    if (warning) {
        Sensors[sensor].warningLimit = field->value();
        WarningLimitsPending = true;
    } else {
        Sensors[sensor].shutdownLimit = field->value();
        ShutdownLimitsPending = true;
    }
}

void MainWindow::FanModeComboBoxChange(bool front)
{
    QComboBox* mode = front ? FrontFanModeComboBox : RearFanModeComboBox;
    QSlider* slider = front ? FrontFanManual : RearFanManual;
    const bool manual = mode->currentIndex() == FanManual;
    slider->setEnabled(manual);
    ShowSliderThumb(slider, manual);
    ManualLabel->setEnabled(FrontFanModeComboBox->currentIndex() == FanManual ||
                            RearFanModeComboBox->currentIndex() == FanManual);
    const bool anySlider = FrontFanManual->isEnabled() || RearFanManual->isEnabled();
    FanMinLabel->setEnabled(anySlider);
    FanMaxLabel->setEnabled(anySlider);

    const std::optional<FanPreset> preset = PresetForMode(mode->currentIndex());
    if (!preset)
        return; // "Manual": the speeds follow the slider once it moves
    FanBootRecord& fans = packets_->FanBoot;
    fans.FirstSpeedField = kFirstSpeedFieldPreset;
    (front ? fans.FrontMinSpeed : fans.RearMinSpeed) = preset->lower;
    (front ? fans.FrontMaxSpeed : fans.RearMaxSpeed) = preset->upper;
    FanSettingsPending = true;
    // The slider only shows the preset; moving it here is no manual change.
    const QSignalBlocker quiet(slider);
    slider->setValue(preset->SliderPosition());
}

void MainWindow::FanManualChange(bool front)
{
    QSlider* slider = front ? FrontFanManual : RearFanManual;
    FanBootRecord& fans = packets_->FanBoot;
    (front ? fans.FrontMinSpeed : fans.RearMinSpeed) = slider->value();
    (front ? fans.FrontMaxSpeed : fans.RearMaxSpeed) = slider->value();
    FanSettingsPending = true;
}

void MainWindow::BootTempComboBoxChange()
{
    BootTemperaturePending = true;
}

void MainWindow::TemperatureUnitClick()
{
    const bool wasCelsius = UseCelsius;
    UseCelsius = CelsiusRadioButton->isChecked();
    packets_->Config.UnitLetter = UseCelsius ? 'C' : 'F';
    if (UseCelsius != wasCelsius)
        SaveTemperatureUnit();
}

void MainWindow::ConvertLimitField(LimitEdit* field)
{
    // An emptied field stays empty: there is no number to convert.
    if (field->IsEmpty())
        return;
    field->setValue(UseCelsius ? FtoC(field->value()) : CtoF(field->value()));
}

} // namespace koldan
