// What the control centre knows of the unit after one status evaluation, as plain values:
// what the window, the tray, the history and the status command all show.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <array>

namespace koldan {

// Unknown: the unit has not answered yet, or its last reading is stale.
enum class StatusLevel { Unknown, Normal, Warning, Critical };

struct SensorSnapshot {
    int number = 0;         // 1 to 5; sensor 1 is the evaporator
    QString name;           // as the user set it ("Evaporator" for sensor 1)
    bool connected = false; // fitted and in use (not "N/A", empty or "Optional")
    int tenthsCelsius = 0;  // the unit's reading at its full precision
    int celsius = 0;        // whole degrees, as the window compares and shows it
    QString stateText;      // "Normal", "Warning" or "ALARM"
    StatusLevel level = StatusLevel::Normal;
    bool higher = false;  // the limits are upper limits
    int warningLimit = 0; // in the user's unit
    int shutdownLimit = 0;
};

struct FanSnapshot {
    int rpm = 0;
    bool readable = true; // false: no valid reading (10000 rpm or more)
    QString statusText;   // the fan mode's text, or "Stopped" (a warning)
    StatusLevel level = StatusLevel::Normal;
};

// Whether the unit answers: after a failed exchange the readings are stale until it does.
enum class UnitLink { Answering, Silent, Unplugged };

struct StatusSnapshot {
    QDateTime lastAnswer; // when the unit last answered a status request; invalid: never
    bool stale = true;    // the readings are not from the last exchange
    UnitLink link = UnitLink::Answering;
    int stateCode = 0;
    QString stateText; // the state panel's text
    StatusLevel level = StatusLevel::Unknown;
    bool useCelsius = true;
    std::array<SensorSnapshot, 5> sensors{};
    std::array<FanSnapshot, 2> fans{}; // front, rear
    QString displayLine1;
    QString displayLine2;
    bool shutdownPending = false;
    int shutdownSecondsLeft = 0;
    int cpuSpeedMhz = 0;
    int cpuLoadPercent = 0;
};

QString LevelName(StatusLevel level); // "unknown", "normal", "warning", "critical"

// A stale snapshot holds no reading: every temperature, fan and sensor state is unknown, so
// that no output shows an old value as current. What the user set (names, limits) stays.
void ForgetReadings(StatusSnapshot& snapshot);

} // namespace koldan

Q_DECLARE_METATYPE(koldan::StatusSnapshot)
