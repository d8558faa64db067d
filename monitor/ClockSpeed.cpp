#include "monitor/ClockSpeed.h"

#include <QFile>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace koldan {

namespace {

// The measurement runs briefly at a raised priority so that it is not preempted between
// the two counter readings; where that is not allowed it runs as it is.
class RaisedPriority {
public:
    RaisedPriority() : tid_(static_cast<id_t>(::syscall(SYS_gettid)))
    {
        errno = 0;
        saved_ = ::getpriority(PRIO_PROCESS, tid_);
        valid_ = errno == 0 && ::setpriority(PRIO_PROCESS, tid_, saved_ - 5) == 0;
    }
    ~RaisedPriority()
    {
        if (valid_)
            ::setpriority(PRIO_PROCESS, tid_, saved_);
    }
    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;

private:
    id_t tid_;
    int saved_ = 0;
    bool valid_ = false;
};

std::int32_t CpufreqMhz(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 kilohertz = file.readAll().trimmed().toLongLong(&ok);
    return ok ? static_cast<std::int32_t>(kilohertz / 1000) : 0;
}

} // namespace

ClockSource SystemClockSource(std::function<bool(int milliseconds)> sleep)
{
    ClockSource source;
#if defined(__x86_64__) || defined(__i386__)
    source.readCounter = [] { return static_cast<std::uint64_t>(__rdtsc()); };
#endif
    source.now = [] { return std::chrono::steady_clock::now(); };
    source.sleep = std::move(sleep);
    return source;
}

std::int32_t MeasureClockSpeed(const ClockSource& source)
{
    if (!source.readCounter)
        return CpufreqMhz(source.cpufreqPath);

    RaisedPriority raised;
    const auto startTime = source.now();
    const std::uint64_t startCount = source.readCounter();
    if (source.sleep && !source.sleep(source.gapMs))
        return 0;
    const std::uint64_t endCount = source.readCounter();
    const auto endTime = source.now();
    // The full 64-bit difference over the time that really passed: a 32-bit difference
    // wraps above 4294 MHz, and a sleep is never exactly one second.
    const auto elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(endTime - startTime).count();
    if (elapsedUs <= 0 || endCount < startCount)
        return CpufreqMhz(source.cpufreqPath);
    return static_cast<std::int32_t>((endCount - startCount) /
                                     static_cast<std::uint64_t>(elapsedUs));
}

std::int32_t KernelClockSpeed(const QString& cpufreqPath, const QString& cpuinfoPath)
{
    if (const std::int32_t mhz = CpufreqMhz(cpufreqPath); mhz > 0)
        return mhz;
    QFile cpuinfo(cpuinfoPath);
    if (!cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // "cpu MHz\t\t: 2599.998", the first processor's line.
    while (!cpuinfo.atEnd()) {
        const QByteArray line = cpuinfo.readLine();
        if (!line.startsWith("cpu MHz"))
            continue;
        bool ok = false;
        const double mhz = line.mid(line.indexOf(':') + 1).trimmed().toDouble(&ok);
        return ok && mhz > 0 && mhz < 1e6 ? static_cast<std::int32_t>(mhz) : 0;
    }
    return 0;
}

} // namespace koldan
