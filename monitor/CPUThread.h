// The host processor's speed and load, measured on a thread of its own at the lowest
// priority. Each pass is left for the user-interface thread, which collects the passes in
// order at its next tick: the thread never waits for it, and the window is not woken up
// once more for every pass.
#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace koldan {

class CPUThread final : public QThread {
    Q_OBJECT
public:
    struct Timing {
        int loadGapMs = 1000;  // a pass every two gaps; the first reading one gap before
        int clockGapMs = 1000; // the clock speed measurement
        QString procStat = QStringLiteral("/proc/stat");
    };
    // Tests shorten the passes here before a window is built.
    static Timing& DefaultTiming();

    CPUThread(std::atomic<std::int32_t>& speed, std::atomic<std::int32_t>& load,
              QObject* parent = nullptr);
    ~CPUThread() override;

    // Asks the loop to end and waits for it; sleeps are cut short.
    void Stop();
    // The thread measures while the window is visible or the tray hint shows the processor.
    void SetWindowVisible(bool visible);
    void SetTrayHintIndex(int index);
    int Passes() const { return passes_; }

    struct Pass {
        std::int32_t speed;
        std::int32_t load;
    };
    // The passes finished since the last call, oldest first.
    std::vector<Pass> TakePasses();

signals:
    void failed(const QString& message);

protected:
    void run() override;

private:
    bool Sleep(int milliseconds);
    bool MeasuringWanted() const;
    void Wake();

    std::atomic<std::int32_t>& CPUSpeed;
    std::atomic<std::int32_t>& CPULoad;
    std::uint16_t SpeedRecheckCount = 0;
    Timing timing_;
    std::atomic<bool> windowVisible_{false};
    std::atomic<int> trayHintIndex_{0};
    std::atomic<int> passes_{0};
    std::mutex mutex_;
    std::vector<Pass> finished_; // guarded by mutex_
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace koldan
