// One status evaluation as the history keeps it, and the series the history knows.
#pragma once

#include <QMetaType>
#include <QString>
#include <array>
#include <cmath>
#include <limits>

namespace koldan::history {

inline constexpr int kSensorCount = 5;
inline constexpr int kFanCount = 2;

// Every value series: temperatures in tenths of a degree Celsius, fans in rpm, the host
// processor's load in percent and speed in MHz.
enum Series { Sensor1, Sensor2, Sensor3, Sensor4, Sensor5, FrontFan, RearFan, CpuLoad, CpuSpeed };
inline constexpr int kSeriesCount = 9;

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool HasValue(double value)
{
    return !std::isnan(value);
}

struct HistorySample {
    qint64 msecs = 0;                          // UTC milliseconds since the epoch
    std::array<double, kSeriesCount> values{}; // kNoValue: sensor not fitted, fan unreadable
    int stateCode = 0;
    int level = 0; // StatusLevel as a number: 0 unknown, 1 normal, 2 warning, 3 critical
    bool shutdownPending = false;
    std::array<QString, kSensorCount> sensorNames;
};

// A span of time the history holds either as one sample or as one roll-up of a minute.
struct HistoryPoint {
    qint64 msecs = 0; // the sample's time, or the start of the minute
    int count = 1;    // samples behind it
    std::array<double, kSeriesCount> min{}, mean{}, max{};
    int stateCode = 0;
    int level = 0; // the highest in the span
    bool shutdownPending = false;
};

// One sample as a span of its own.
inline HistoryPoint PointOf(const HistorySample& sample)
{
    HistoryPoint point;
    point.msecs = sample.msecs;
    point.min = point.mean = point.max = sample.values;
    point.stateCode = sample.stateCode;
    point.level = sample.level;
    point.shutdownPending = sample.shutdownPending;
    return point;
}

struct Gap {
    qint64 fromMsecs = 0; // the last sample before it
    qint64 toMsecs = 0;   // the first after it, or the last time the unit was silent
};

} // namespace koldan::history

Q_DECLARE_METATYPE(koldan::history::HistorySample)
