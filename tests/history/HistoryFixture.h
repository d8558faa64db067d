// Samples and minutes as the unit and the roll-up would give them, for the history's tests.
#pragma once

#include "history/HistorySample.h"

#include <QDateTime>

namespace koldan::history {

// 2026-03-01 00:00:00 UTC: whole hours and minutes start here.
inline constexpr qint64 kStart = 1'772'323'200'000LL;
inline constexpr qint64 kPoll = 3'000;

inline HistorySample MakeSample(qint64 msecs, double evaporatorTenths = -400)
{
    HistorySample sample;
    sample.msecs = msecs;
    sample.values.fill(kNoValue);
    sample.values[Sensor1] = evaporatorTenths;
    sample.values[Sensor2] = 251;
    sample.values[FrontFan] = 1500;
    sample.values[RearFan] = 1200;
    sample.values[CpuLoad] = 37;
    sample.values[CpuSpeed] = 3600;
    sample.stateCode = 1;
    sample.level = 1;
    sample.sensorNames = {"Evaporator", "Water", "N/A", "N/A", "N/A"};
    return sample;
}

} // namespace koldan::history
