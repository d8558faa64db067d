/*
 * Turns a series index into its display name, unit and formatted text, converting stored tenths of
 * a degree Celsius into the user's unit.
 */
#include "history/SeriesText.h"

namespace koldan::history {

QString SeriesName(int series, const std::array<QString, kSensorCount>& sensorNames)
{
    if (IsTemperature(series))
        return sensorNames[series].isEmpty() ? QStringLiteral("Sensor %1").arg(series + 1)
                                             : sensorNames[series];
    static const char* const others[] = {"Front fan", "Rear fan", "CPU load", "CPU speed"};
    // The non-temperature series are indexed from FrontFan, in the order of this array.
    return QString::fromLatin1(others[series - FrontFan]);
}

QString UnitOf(int series, bool celsius)
{
    if (IsTemperature(series))
        return celsius ? QStringLiteral("°C") : QStringLiteral("°F");
    static const char* const units[] = {"rpm", "rpm", "%", "MHz"};
    return QString::fromLatin1(units[series - FrontFan]);
}

QString Formatted(int series, double value, bool celsius)
{
    if (!HasValue(value))
        return QString();
    if (IsTemperature(series))
        return QString::number(InUserUnit(value, celsius), 'f', 1);
    return QString::number(value, 'f', 0);
}

double InUserUnit(double tenthsCelsius, bool celsius)
{
    // 250 tenths gives 25.0 °C, or 25 × 1.8 + 32 = 77.0 °F.
    const double c = tenthsCelsius / 10.0;
    return celsius ? c : c * 1.8 + 32.0;
}

} // namespace koldan::history
