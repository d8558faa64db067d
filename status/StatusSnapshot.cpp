/*
 * Names a status level for the outputs, and clears every reading from a stale snapshot while
 * keeping the user's settings.
 */
#include "status/StatusSnapshot.h"

namespace koldan {

QString LevelName(StatusLevel level)
{
    // Unknown and any value outside the enumerators give "unknown".
    switch (level) {
    case StatusLevel::Normal:
        return QStringLiteral("normal");
    case StatusLevel::Warning:
        return QStringLiteral("warning");
    case StatusLevel::Critical:
        return QStringLiteral("critical");
    case StatusLevel::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void ForgetReadings(StatusSnapshot& snapshot)
{
    const QString unknown = QStringLiteral("--");
    for (SensorSnapshot& sensor : snapshot.sensors) {
        sensor.tenthsCelsius = 0;
        sensor.celsius = 0;
        // A disconnected sensor's state text is emptied rather than set to "--", since it has no
        // reading to call unknown.
        sensor.stateText = sensor.connected ? unknown : QString();
        sensor.level = StatusLevel::Unknown;
    }
    for (FanSnapshot& fan : snapshot.fans) {
        fan.rpm = 0;
        fan.readable = false;
        fan.statusText = unknown;
        fan.level = StatusLevel::Unknown;
    }
    snapshot.stateCode = 0;
    snapshot.level = StatusLevel::Unknown;
}

} // namespace koldan
