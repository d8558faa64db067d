#include "monitor/CPUThread.h"

#include "monitor/ClockSpeed.h"
#include "monitor/CpuLoad.h"

#include <exception>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace koldan {

namespace {
constexpr int kSpeedRecheckPasses = 10;
constexpr int kBusyLoadPercent = 40;
// Far more passes than the load graph can show: should the window fall behind, what is
// dropped had scrolled out of the graph anyway, and the newest pass is always kept.
constexpr std::size_t kKeptPasses = 1024;
} // namespace

CPUThread::Timing& CPUThread::DefaultTiming()
{
    static Timing timing;
    return timing;
}

CPUThread::CPUThread(std::atomic<std::int32_t>& speed, std::atomic<std::int32_t>& load,
                     QObject* parent)
    : QThread(parent), CPUSpeed(speed), CPULoad(load), timing_(DefaultTiming())
{
    CPULoad = 0;
}

CPUThread::~CPUThread()
{
    Stop();
}

void CPUThread::Stop()
{
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    wait();
}

void CPUThread::Wake()
{
    {
        std::lock_guard guard(mutex_);
    }
    wake_.notify_all();
}

void CPUThread::SetWindowVisible(bool visible)
{
    windowVisible_ = visible;
    Wake();
}

void CPUThread::SetTrayHintIndex(int index)
{
    trayHintIndex_ = index;
    Wake();
}

std::vector<CPUThread::Pass> CPUThread::TakePasses()
{
    std::lock_guard guard(mutex_);
    return std::exchange(finished_, {});
}

bool CPUThread::MeasuringWanted() const
{
    const int hint = trayHintIndex_;
    return windowVisible_ || hint == 5 || hint == 6;
}

bool CPUThread::Sleep(int milliseconds)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return stopping_; });
}

void CPUThread::run()
{
    // The lowest priority: a nice value of 19 for this thread alone.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    const auto sleep = [this](int ms) { return Sleep(ms); };
    ClockSource clock = SystemClockSource(sleep);
    clock.gapMs = timing_.clockGapMs;

    try {
        CPUSpeed = MeasureClockSpeed(clock);
        // Each pass reads the counters once and takes the load since the pass before: one
        // wakeup per pass, every two gaps, instead of one per gap.
        std::optional<CpuTimes> previous;
        for (;;) {
            {
                // Nothing to show: wait, without spinning, until the window is shown, the
                // hint turns to the processor, or the program stops.
                std::unique_lock lock(mutex_);
                if (!MeasuringWanted())
                    previous.reset(); // the load is taken over the time measured, not the pause
                wake_.wait(lock, [this] { return stopping_ || MeasuringWanted(); });
                if (stopping_)
                    return;
            }
            ++SpeedRecheckCount;
            if (!previous) {
                previous = ReadCpuTimes(timing_.procStat);
                if (!Sleep(timing_.loadGapMs))
                    return;
            }
            const std::optional<CpuTimes> now = ReadCpuTimes(timing_.procStat);
            const int measured = previous && now ? LoadBetween(*previous, *now) : -1;
            previous = now;
            {
                std::lock_guard guard(mutex_);
                if (stopping_)
                    return;
            }
            CPULoad = measured;
            if (SpeedRecheckCount == kSpeedRecheckPasses) {
                if (measured < kBusyLoadPercent)
                    CPUSpeed = MeasureClockSpeed(clock);
                SpeedRecheckCount = 0;
            }
            {
                std::lock_guard guard(mutex_);
                if (finished_.size() >= kKeptPasses)
                    finished_.erase(finished_.begin());
                finished_.push_back({CPUSpeed, CPULoad});
            }
            ++passes_;
            if (!Sleep(2 * timing_.loadGapMs))
                return;
        }
    } catch (const std::exception& error) {
        emit failed(QString::fromUtf8(error.what())); // the loop ends until a restart
    }
}

} // namespace koldan
