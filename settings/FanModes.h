// The fan modes and the speeds each one writes to the unit.
#pragma once

#include <optional>

namespace koldan {

enum FanMode { FanNormal = 0, FanLowNoise = 1, FanTurbo = 2, FanManual = 3 };

constexpr int kFirstSpeedFieldPreset = 2100;
constexpr int kManualSpeedMin = 600;
constexpr int kManualSpeedMax = 2200;

struct FanPreset {
    int lower;
    int upper;
    // Where the manual slider shows the preset: the middle of the pair.
    int SliderPosition() const { return (lower + upper) / 2; }
};

// Nothing for "Manual": its speeds come from the slider.
inline std::optional<FanPreset> PresetForMode(int mode)
{
    switch (mode) {
    case FanNormal:
        return FanPreset{1600, 1800};
    case FanLowNoise:
        return FanPreset{1400, 1400};
    case FanTurbo:
        return FanPreset{2100, 2100};
    default:
        return std::nullopt;
    }
}

} // namespace koldan
