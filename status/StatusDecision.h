// What one evaluation decides about the state panel: its text and the status level, from
// the state code's entry and the sensors' states. Decided once, as a value; the panel's
// colour only shows it (and blinks while a shutdown is pending).
#pragma once

#include "status/StatusSnapshot.h"

#include <QString>
#include <array>

namespace koldan {

struct SensorInput {
    int state = 0;       // 0 normal, 1 warning, 2 shut-down level
    bool absent = false; // reported as "N/A"
};

struct PanelDecision {
    QString text;
    StatusLevel level = StatusLevel::Normal;
};

// A sensor's level and its state panel text: "Normal", "Warning" or "ALARM".
StatusLevel LevelOfSensorState(int state);
QString SensorStateText(int state);

// Sensor 1 overrides any normal state; sensors 2 to 5 only a panel reading "Normal", and
// the first abnormal one wins.
PanelDecision DecidePanel(const PanelDecision& fromStateCode,
                          const std::array<SensorInput, 5>& sensors);

} // namespace koldan
