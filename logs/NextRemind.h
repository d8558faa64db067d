// "Next Remind": when the operation log may next be offered for clearing, kept with the
// user's settings as 8 bytes, a little-endian double in the date-time form of
// DateTimeValue.h. -1.0 means never again.
#pragma once

#include <optional>

namespace koldan {

inline constexpr double kRemindNever = -1.0;

// Nothing when the value is missing or the settings cannot be read; throws SettingsError
// when the value is not binary or not 8 bytes long.
std::optional<double> ReadNextRemind();
void WriteNextRemind(double next);

} // namespace koldan
