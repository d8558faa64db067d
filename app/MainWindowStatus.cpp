// What the user sees of the unit after every status answer: the state panel, the sensor
// and fan rows, the tray hint override, and the setup controls of absent sensors.
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "platform/Guard.h"
#include "status/Conversions.h"
#include "status/SensorClassification.h"
#include "status/StatusEvaluation.h"
#include "status/WarningHandler.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QSpinBox>
#include <QTimer>

namespace koldan {

// Off by default; QT_LOGGING_RULES="koldan.status.debug=true" traces each evaluation.
Q_LOGGING_CATEGORY(lcStatus, "koldan.status", QtWarningMsg)

namespace {

const QString kAbsent = QStringLiteral("N/A");
const QString kOptional = QStringLiteral("Optional");
constexpr int kUnreadableFanRpm = 10000;

void SetPanel(QLabel* panel, const QString& text, const QColor& colour)
{
    ShowText(panel, text);
    SetTextColour(panel, colour);
}

} // namespace

void MainWindow::EvaluateStatus()
{
    // The level is decided here, once, from the state code and the sensors: the panel's
    // colour blinks while a shutdown is pending and is never read back.
    auto& status = packets_->Status;
    const StatusEvaluation evaluation =
        EvaluateStatusAnswer(status.SystemState, Sensors, UseCelsius);
    status.SystemState = static_cast<std::uint8_t>(evaluation.stateCode); // a code of the table
    panel_ = evaluation.panel;
    if (statusMessages_)
        for (const QString& message : evaluation.messages)
            statusMessages_->AppendUnlessWaiting(message);

    Guarded([this] { ShowSensorStates(); });
    Guarded([this] { ShowSensorRows(); });
    Guarded([this] { ShowFanRows(); });

    qCDebug(lcStatus) << "status evaluated:" << panel_.text;

    // Warnings and faults replace the tray hint with the state.
    const bool told = evaluation.runWarningAction || panel_.level == StatusLevel::Critical;
    TrayHintOverride.Set(told ? panel_.text : QString());
    warnings_->Follow(evaluation);
}

void MainWindow::ShowSensorStates()
{
    for (int i = 0; i < 5; ++i) {
        const int state = Sensors[i].state;
        SetPanel(TempStat[i], SensorStateText(state), ColourOfLevel(LevelOfSensorState(state)));
    }
    SetPanel(SystemStatPanel, panel_.text, ColourOfLevel(panel_.level));
}

void MainWindow::ShowSensorRows()
{
    ShowText(ShowSensor[0], "Evaporator");
    ShowText(Temp[0], TemperatureText(Sensors[0].temperature.load(), UseCelsius), true);
    TempStat[0]->update();
    for (int i = 1; i < 5; ++i) {
        const QString& name = Sensors[i].name;
        const bool shown = !(name == kAbsent || name.isEmpty() || name == kOptional);
        for (QLabel* panel : {ShowSensor[i], Temp[i], TempStat[i]}) {
            panel->setVisible(shown);
            if (!shown)
                ShowText(panel, QString());
        }
        if (shown) {
            ShowText(ShowSensor[i], name);
            ShowText(Temp[i], TemperatureText(Sensors[i].temperature.load(), UseCelsius), true);
        }
    }
}

void MainWindow::ShowFanRows()
{
    struct Fan {
        int rpm;
        QLabel* speed;
        QLabel* state;
        QComboBox* mode;
    };
    const Fan fans[] = {
        {packets_->Status.FrontFanRpm, FanRPM1, Fan1StatusLabel, FrontFanModeComboBox},
        {packets_->Status.RearFanRpm, FanRPM2, Fan2StatusLabel, RearFanModeComboBox}};
    for (const Fan& fan : fans) {
        if (fan.rpm >= kUnreadableFanRpm)
            continue; // no valid reading: keep what is shown
        if (fan.rpm > 0) {
            ShowText(fan.speed, QString::number(fan.rpm) + " RPM");
            SetPanel(fan.state, fan.mode->currentText(), StatusColourGreen);
        } else {
            ShowText(fan.speed, "0 RPM");
            SetPanel(fan.state, "Stopped", StatusColourRed);
        }
    }
}

void MainWindow::UpdateSensorAvailability()
{
    for (int i = 1; i < 5; ++i) {
        QComboBox* location = SetupSensorComboBox[i];
        const QString& name = Sensors[i].name;
        // Setting the same text again would move the cursor of a user typing a location.
        const auto showName = [location](const QString& text) {
            if (location->currentText() != text)
                location->setEditText(text);
        };
        if (name == kAbsent) {
            showName(kAbsent);
            SetUsable(location, false);
            SetRowUsable(i, false);
            continue;
        }
        if (!name.isEmpty())
            showName(name);
        SetUsable(location, true);
        SetRowUsable(i, location->currentText() != kOptional);
    }
}

} // namespace koldan
