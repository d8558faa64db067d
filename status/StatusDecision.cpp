/*
 * Maps a sensor's state number to its panel text and level, and lets abnormal sensors take over
 * the panel entry that the state code gave.
 */
#include "status/StatusDecision.h"

namespace koldan {

namespace {

const QString kNormal = QStringLiteral("Normal");

} // namespace

StatusLevel LevelOfSensorState(int state)
{
    return state == 2   ? StatusLevel::Critical
           : state == 1 ? StatusLevel::Warning
                        : StatusLevel::Normal;
}

QString SensorStateText(int state)
{
    return state == 2 ? QStringLiteral("ALARM") : state == 1 ? QStringLiteral("Warning") : kNormal;
}

PanelDecision DecidePanel(const PanelDecision& fromStateCode,
                          const std::array<SensorInput, 5>& sensors)
{
    PanelDecision panel = fromStateCode;
    const auto take = [&panel](int state) {
        panel = {SensorStateText(state), LevelOfSensorState(state)};
    };
    if (sensors[0].state != 0 && panel.level == StatusLevel::Normal)
        take(sensors[0].state);
    // Sensors 2 to 5 test the text, not the level. Once one takes over, the text is no longer
    // "Normal", so every later sensor is skipped. Example: sensor 3 at warning and sensor 4 at
    // alarm leave "Warning".
    for (std::size_t i = 1; i < sensors.size(); ++i)
        if (!sensors[i].absent && sensors[i].state != 0 && panel.text == kNormal)
            take(sensors[i].state);
    return panel;
}

} // namespace koldan
