// Whole-degree temperature conversions, computed in single precision and rounded half away
// from zero, as the unit's own firmware does.
#pragma once

#include <QString>

namespace koldan {

int CtoF(int celsius);
int FtoC(int fahrenheit);

// A temperature as the window shows it: the value in the selected unit, then "°C" or "°F".
QString TemperatureText(int celsius, bool useCelsius);

} // namespace koldan
