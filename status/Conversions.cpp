/*
 * Converts whole degrees between the scales in single precision and formats them for display.
 */
#include "status/Conversions.h"

namespace koldan {

namespace {

// The cast truncates toward zero, so shifting by half first rounds away from zero: -2.5 gives -3.
int RoundHalfAway(float value)
{
    if (value > 0.0f)
        return static_cast<int>(value + 0.5f);
    if (value < 0.0f)
        return static_cast<int>(value - 0.5f);
    return 0;
}

} // namespace

int CtoF(int celsius)
{
    return RoundHalfAway(static_cast<float>(celsius) * 1.8f + 32.0f);
}

int FtoC(int fahrenheit)
{
    // For example, 100°F gives 37.78, so 38.
    return RoundHalfAway(static_cast<float>(fahrenheit - 32) * 0.5555556f);
}

QString TemperatureText(int celsius, bool useCelsius)
{
    static const QChar kDegree(0xB0);
    return useCelsius ? QString::number(celsius) + kDegree + 'C'
                      : QString::number(CtoF(celsius)) + kDegree + 'F';
}

} // namespace koldan
