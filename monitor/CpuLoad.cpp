/*
 * Turns /proc/stat text into idle and total tick sums, and turns two such readings into a
 * whole-percent load. MeasureLoad reads the file, waits through the source's sleep, reads again
 * and hands both readings to LoadBetween. A failed read or an interrupted wait gives -1; with no
 * sleep set, the two reads follow at once.
 */
#include "monitor/CpuLoad.h"

#include <QFile>
#include <QList>

namespace koldan {

std::optional<CpuTimes> ParseProcStat(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith("cpu "))
            continue;
        // simplified collapses runs of spaces, so the split yields "cpu" followed by one field per
        // counter.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // cpu user nice system idle iowait irq softirq steal [guest guest_nice]
        if (fields.size() < 5)
            return std::nullopt;
        std::uint64_t values[8] = {};
        // At most eight counters are read, which leaves guest and guest_nice out of the total;
        // missing ones stay zero.
        const int count = std::min<int>(static_cast<int>(fields.size()) - 1, 8);
        for (int i = 0; i < count; ++i) {
            bool ok = false;
            values[i] = fields[i + 1].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        // Guest time is already part of user time, so it is not added again.
        CpuTimes times;
        // Idle plus iowait.
        times.idle = values[3] + values[4];
        for (std::uint64_t value : values)
            times.total += value;
        return times;
    }
    return std::nullopt;
}

int LoadBetween(const CpuTimes& before, const CpuTimes& after)
{
    if (after.total <= before.total)
        return 0;
    const double total = static_cast<double>(after.total - before.total);
    const double idle =
        after.idle > before.idle ? static_cast<double>(after.idle - before.idle) : 0.0;
    // Adding 0.5 before truncating rounds to nearest: 400 ticks with 100 idle gives 75.5, returned
    // as 75.
    const double load = 100.0 - idle * 100.0 / total + 0.5;
    return load < 0.0 ? 0 : static_cast<int>(load);
}

std::optional<CpuTimes> ReadCpuTimes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseProcStat(file.readAll());
}

int MeasureLoad(const LoadSource& source)
{
    const std::optional<CpuTimes> before = ReadCpuTimes(source.path);
    if (!before)
        return -1;
    if (source.sleep && !source.sleep(source.gapMs))
        return -1;
    const std::optional<CpuTimes> after = ReadCpuTimes(source.path);
    if (!after)
        return -1;
    return LoadBetween(*before, *after);
}

} // namespace koldan
