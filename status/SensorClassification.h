// A sensor's state from its temperature and the user's limits.
#pragma once

#include "settings/SensorRecord.h"

namespace koldan {

enum SensorState { SensorNormal = 0, SensorWarning = 1, SensorAlarm = 2 };

// Absent ("N/A") and unused ("Optional") sensors keep the state they had. Limits are held
// in the unit the user sees and compared in Celsius.
void ClassifySensor(SensorRecord& sensor, bool useCelsius);

} // namespace koldan
