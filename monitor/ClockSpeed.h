// The host processor's clock speed: the time-stamp counter over about one second, timed
// against the monotonic clock; the kernel's cpufreq figure where there is no counter.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace koldan {

struct ClockSource {
    // Reads the processor's time-stamp counter; empty where there is none.
    std::function<std::uint64_t()> readCounter;
    std::function<std::chrono::steady_clock::time_point()> now;
    // Waits about this long; false when the wait was interrupted.
    std::function<bool(int milliseconds)> sleep;
    QString cpufreqPath = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
    int gapMs = 1000;
};

// The real sources of this machine.
ClockSource SystemClockSource(std::function<bool(int milliseconds)> sleep);

// Whole MHz; 0 when nothing could be measured.
std::int32_t MeasureClockSpeed(const ClockSource& source);
// The kernel's own figure, read at once (cpufreq, else the "cpu MHz" of cpuinfo): for what
// must not wait the second a measurement takes. 0 when the kernel gives none.
std::int32_t KernelClockSpeed(const QString& cpufreqPath = ClockSource{}.cpufreqPath,
                              const QString& cpuinfoPath = QStringLiteral("/proc/cpuinfo"));

} // namespace koldan
