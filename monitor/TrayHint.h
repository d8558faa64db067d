// The tray icon's hint: the value the user chose, unless a warning or fault overrides it.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace koldan {

struct TrayHintValues {
    int index = 0; // the entry chosen in the tray icon list
    std::array<int, 5> temperatures{};
    bool useCelsius = true;
    std::int32_t speed = 0;
    std::int32_t load = 0;
    bool current = true; // false: no reading to give (none yet, or the unit silent)
};

QString ComposeTrayHint(const TrayHintValues& values);
// The hint shown: the override while it is not empty.
QString TrayHintText(const TrayHintValues& values, const QString& override);

} // namespace koldan
