/*
 * Builds the tray hint for the chosen list entry: entries 0 to 4 a temperature, 5 the clock speed,
 * 6 the load, any other index an empty text. A non-empty override replaces the composed hint
 * whole.
 */
#include "monitor/TrayHint.h"

#include "link/PacketFormats.h"
#include "status/Conversions.h"

namespace koldan {

QString ComposeTrayHint(const TrayHintValues& values)
{
    if (values.index >= 0 && values.index <= 4) {
        const QString label = values.index == 0
                                  ? QStringLiteral("Evaporator Temp: ")
                                  : QStringLiteral("Sensor %1 Temp: ").arg(values.index + 1);
        // The range check above keeps this index inside the five temperatures.
        const int celsius = values.temperatures[values.index];
        // An absent reading is checked before staleness, so it shows "N/A" even when current is
        // false.
        if (celsius == AbsentReading)
            return label + "N/A";
        if (!values.current)
            return label + "--";
        // With its unit, as every other value of the hint.
        return label + QString::number(values.useCelsius ? celsius : CtoF(celsius)) +
               (values.useCelsius ? QStringLiteral(" °C") : QStringLiteral(" °F"));
    }
    if (values.index == 5)
        return QStringLiteral("CPU Speed: %1 MHz").arg(values.speed);
    if (values.index == 6)
        return QStringLiteral("CPU load: %1 %").arg(values.load);
    return {};
}

QString TrayHintText(const TrayHintValues& values, const QString& override)
{
    return override.isEmpty() ? ComposeTrayHint(values) : override;
}

} // namespace koldan
