// How each series is named, shown and measured, for the page, its table and the export.
#pragma once

#include "history/HistorySample.h"

#include <QString>
#include <array>

namespace koldan::history {

inline bool IsTemperature(int series)
{
    return series <= Sensor5;
}
// The sensor's name as the user set it ("Sensor 3" when it has none), or the fan's or
// processor value's.
QString SeriesName(int series, const std::array<QString, kSensorCount>& sensorNames);
// "°C", "°F", "rpm", "%" or "MHz".
QString UnitOf(int series, bool celsius);
// A stored value in the user's terms: tenths of a degree as degrees with one decimal in the
// chosen unit, the others whole; empty when there is none.
QString Formatted(int series, double value, bool celsius);
// Tenths of a degree Celsius in the user's unit.
double InUserUnit(double tenthsCelsius, bool celsius);

} // namespace koldan::history
