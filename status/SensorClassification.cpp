/*
 * Sets a sensor's state from its temperature and its two limits.
 */
#include "status/SensorClassification.h"

#include "status/Conversions.h"

namespace koldan {

void ClassifySensor(SensorRecord& sensor, bool useCelsius)
{
    if (sensor.name == QLatin1String("N/A") || sensor.name == QLatin1String("Optional"))
        return;
    sensor.state = SensorNormal;
    int warning = sensor.warningLimit;
    int shutdown = sensor.shutdownLimit;
    // The temperature is compared as Celsius, so limits held in Fahrenheit are converted first.
    if (!useCelsius) {
        warning = FtoC(warning);
        shutdown = FtoC(shutdown);
    }
    // Read once, so both comparisons see the same value.
    const int temperature = sensor.temperature.load(std::memory_order_relaxed);
    // Both limits are compared; the shut-down level wins, and reaching a limit counts.
    if (sensor.higher) {
        if (temperature >= warning)
            sensor.state = SensorWarning;
        if (temperature >= shutdown)
            sensor.state = SensorAlarm;
    } else {
        // Otherwise a limit is reached by falling to or below it: with warning 5 and shutdown 2, a
        // temperature of 2 gives SensorAlarm.
        if (temperature <= warning)
            sensor.state = SensorWarning;
        if (temperature <= shutdown)
            sensor.state = SensorAlarm;
    }
}

} // namespace koldan
