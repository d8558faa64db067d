// Line 1 of the unit's front panel: the user's texts and how often they alternate.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string>

namespace koldan {

// The interval of each entry of the line-1 interval list; the last entry, "Never", has none.
inline std::optional<int> Line1IntervalMs(int entry)
{
    constexpr std::array<int, 7> kIntervalsMs{5000, 10000, 30000, 60000, 180000, 300000, 600000};
    if (entry < 0 || entry >= static_cast<int>(kIntervalsMs.size()))
        return std::nullopt;
    return kIntervalsMs[static_cast<std::size_t>(entry)];
}

// The display takes one byte per character.
inline std::string DisplayBytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

} // namespace koldan
