// The host processor's load, from the kernel's accumulated time counters in /proc/stat.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace koldan {

// Accumulated time of all processors, in clock ticks.
struct CpuTimes {
    std::uint64_t idle = 0; // idle and waiting for I/O
    std::uint64_t total = 0;
};

// Reads the aggregate "cpu" line of /proc/stat's text.
std::optional<CpuTimes> ParseProcStat(const QByteArray& text);

// The share of non-idle time between two readings, in whole percent rounded to nearest.
// Counters that went backwards count as no time passed.
int LoadBetween(const CpuTimes& before, const CpuTimes& after);

struct LoadSource {
    QString path = QStringLiteral("/proc/stat");
    // Waits the gap between the two readings; false when the wait was interrupted.
    std::function<bool(int milliseconds)> sleep;
    int gapMs = 1000;
};

// Load over one gap; -1 when the counters cannot be read or the wait was interrupted.
int MeasureLoad(const LoadSource& source);

// The counters now; empty when they cannot be read.
std::optional<CpuTimes> ReadCpuTimes(const QString& path);

} // namespace koldan
