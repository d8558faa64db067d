// Unplugging and re-plugging the unit again and again while the program polls it: the real
// USB link and packet engine over libusb, the unit emulated beneath by umockdev. Cycles
// unplug at random points of a poll (also while a silent unit's read is pending, and with
// the re-plug within 50 ms); each must be back within one poll of the re-plug, and open
// files and heap must not grow. KOLDAN_SOAK_CYCLES sets the number of cycles (20 by
// default), KOLDAN_SOAK_SEED repeats a run.
#include "EmulatedUnit.h"
#include "link/ControllerLink.h"
#include "link/ControllerPackets.h"
#include "link/PacketExchange.h"

#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define KOLDAN_ASAN 1
#endif
#endif

using namespace koldan;
using koldan::testing::Bytes;
using koldan::testing::EmulatedUnit;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The program polls every 3000 ms. Here the polls come every 500 ms and a transfer times out
// after 300 ms, so that a cycle is quick; what is promised is measured against the real
// interval: a poll ends within it (its time-outs are far shorter, so more is a hang), and
// the unit is taken up again within it.
constexpr milliseconds kProgramPoll{3000};
constexpr milliseconds kPoll{500};
constexpr std::uint32_t kShortTimeoutMs = 300;
constexpr milliseconds kPollLimit = kProgramPoll;

int EnvironmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

int OpenFiles()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder))
            ++count;
        ::closedir(folder);
    }
    return count;
}

std::size_t HeapInUse()
{
#ifdef KOLDAN_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// How far the heap figure may move over a run without anything growing.
constexpr std::size_t kHeapSlack = 4 * 1024;

std::optional<Bytes> Status(const Bytes& written)
{
    if (written.size() == 3 && written[1] == 1) {
        Bytes answer(28, 0);
        answer[0] = 1;
        answer[1] = 1;
        answer[2] = 2;
        answer[5] = 6;
        answer[27] = 4;
        return answer;
    }
    return std::nullopt;
}

std::optional<Bytes> Silent(const Bytes&)
{
    return std::nullopt;
}

// Aborts the process with a message when it is not fed in time: a hang is a failure, not
// a five-minute wait for ctest's limit.
class Watchdog {
public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Feed(const char* doing)
    {
        std::lock_guard lock(mutex_);
        doing_ = doing;
        deadline_ = Clock::now() + std::chrono::seconds(20);
    }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (wake_.wait_until(lock, deadline_, [this] { return stop_; }))
                return;
            if (Clock::now() >= deadline_) {
                std::fprintf(stderr, "soak hangs: %s\n", doing_);
                std::abort();
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    const char* doing_ = "starting";
    Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(20);
    std::thread thread_;
};

// Runs one job at a time on a thread of its own, which lives as long as the soak (a thread
// per cycle would make the heap figure move by itself).
class Chaos {
public:
    Chaos() : thread_([this] { Work(); }) {}
    ~Chaos()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Start(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
        }
        wake_.notify_all();
    }
    bool Busy()
    {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(job_);
    }

private:
    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (!job_)
                return;
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

enum class Scenario { AnyPoint, SilentRead, Quick };

const char* Name(Scenario scenario)
{
    switch (scenario) {
    case Scenario::AnyPoint:
        return "unplug at a random point";
    case Scenario::SilentRead:
        return "unplug during a silent unit's read";
    case Scenario::Quick:
        return "unplug and re-plug within 50 ms";
    }
    return "";
}

} // namespace

class TestReplugSoak : public QObject {
    Q_OBJECT
private slots:
    void replugCycles()
    {
        const int cycles = EnvironmentNumber("KOLDAN_SOAK_CYCLES", 20);
        const auto seed = static_cast<unsigned>(
            EnvironmentNumber("KOLDAN_SOAK_SEED",
                              static_cast<int>(Clock::now().time_since_epoch().count() & 0xFFFF)));
        std::printf("soak: %d cycles, KOLDAN_SOAK_SEED=%u\n", cycles, seed);
        std::mt19937 random(seed);
        const auto between = [&random](int low, int high) {
            return milliseconds(std::uniform_int_distribution<int>(low, high)(random));
        };

#ifndef KOLDAN_ASAN
        // One arena for every thread, so that the heap figure counts the event thread too.
        mallopt(M_ARENA_MAX, 1);
#endif
        Watchdog watchdog;
        UMockdevTestbed* testbed = umockdev_testbed_new();
        QVERIFY(umockdev_in_mock_environment());
        {
            EmulatedUnit unit(testbed, 2);
            unit.SetResponder(Status);
            UsbControllerLink link;
            link.SetTransferTimeout(kShortTimeoutMs);
            int lost = 0;
            std::vector<std::string> shown;
            PacketExchange engine(
                link, ExchangeHost{[] { return true; },
                                   [&lost](const std::string& text) {
                                       lost += text == kConnectionLostMessage;
                                   },
                                   [&shown](const std::string& text) { shown.push_back(text); }});
            SensorRecords sensors;
            ControllerPackets packets(engine, sensors);
            int answers = 0;
            packets.onStatusParsed = [&answers] { ++answers; };
            watchdog.Feed("opening the link");
            QVERIFY(link.OpenControllerLink());

            // One poll as the data tick does it: whether a status came back, and when the poll
            // started.
            Clock::time_point nextPoll = Clock::now();
            milliseconds slowestPoll{0};
            const auto poll = [&]() {
                std::this_thread::sleep_until(nextPoll);
                nextPoll += kPoll;
                watchdog.Feed("polling");
                const int before = answers;
                const Clock::time_point start = Clock::now();
                packets.RequestStatus();
                slowestPoll = std::max(
                    slowestPoll, std::chrono::duration_cast<milliseconds>(Clock::now() - start));
                return std::pair(answers > before, start);
            };

            int baselineFiles = 0;
            std::size_t baselineHeap = 0;
            milliseconds slowestAttach{0};
            const int warmUp = std::min(3, cycles - 1);
            // Shared with the chaos thread's job, so declared before it.
            milliseconds unplugAt{0};
            milliseconds plugAfter{0};
            Clock::time_point pollStart;
            Clock::time_point plugged;
            Clock::time_point attached;
            Chaos chaos;
            for (int cycle = 0; cycle < cycles; ++cycle) {
                const auto scenario = static_cast<Scenario>(cycle % 3);
                const QString what = QString("cycle %1 (%2)").arg(cycle).arg(Name(scenario));
                // Each cycle starts from a working link.
                QVERIFY2(poll().first, qPrintable(what + ": no working link"));
                unit.ClearWritten();
                if (cycle == warmUp) {
                    baselineFiles = OpenFiles();
                    baselineHeap = HeapInUse();
                }

                if (scenario == Scenario::SilentRead)
                    unit.SetResponder(Silent);
                unplugAt = scenario == Scenario::SilentRead
                               ? between(20, static_cast<int>(kShortTimeoutMs) - 50)
                               : between(0, static_cast<int>(kPoll.count()));
                plugAfter = scenario == Scenario::Quick ? between(0, 50) : between(50, 1200);
                pollStart = nextPoll;
                chaos.Start([&] {
                    std::this_thread::sleep_until(pollStart + unplugAt);
                    const int selections = unit.InterfaceSelections();
                    unit.Unplug();
                    unit.SetResponder(Status);
                    std::this_thread::sleep_for(plugAfter);
                    plugged = Clock::now();
                    unit.Plug();
                    // The link has taken the unit up again once it selected its interface.
                    while (unit.InterfaceSelections() == selections &&
                           Clock::now() - plugged < std::chrono::seconds(5))
                        std::this_thread::sleep_for(milliseconds(1));
                    attached = unit.InterfaceSelections() > selections ? Clock::now()
                                                                       : Clock::time_point::max();
                });
                // Polls go on at their pace through the unplug and the re-plug; the first poll
                // after the link is back must work.
                for (;;) {
                    const auto [working, started] = poll();
                    if (chaos.Busy() || started < attached)
                        continue;
                    QVERIFY2(attached != Clock::time_point::max(),
                             qPrintable(what + ": not taken up again within 5 s"));
                    const auto attach =
                        std::chrono::duration_cast<milliseconds>(attached - plugged);
                    slowestAttach = std::max(slowestAttach, attach);
                    QVERIFY2(attach < kProgramPoll,
                             qPrintable(
                                 what +
                                 QString(": taken up again only after %1 ms").arg(attach.count())));
                    QVERIFY2(working,
                             qPrintable(what + ": the first poll after the re-plug failed"));
                    break;
                }
            }
            watchdog.Feed("measuring");
            QVERIFY(poll().first);
            unit.ClearWritten();
            const int files = OpenFiles();
            const std::size_t heap = HeapInUse();
            std::printf("soak: slowest poll %lld ms, re-attach %lld ms; open files %d -> %d; heap "
                        "%zu -> %zu\n",
                        static_cast<long long>(slowestPoll.count()),
                        static_cast<long long>(slowestAttach.count()), baselineFiles, files,
                        baselineHeap, heap);
            QVERIFY2(slowestPoll <= kPollLimit,
                     qPrintable(QString("a poll took %1 ms").arg(slowestPoll.count())));
            QVERIFY(shown.empty());
            QVERIFY(lost > 0);
            QCOMPARE(files, baselineFiles);
            QVERIFY2(heap <= baselineHeap + kHeapSlack,
                     qPrintable(QString("heap grew by %1 bytes").arg(heap - baselineHeap)));
            watchdog.Feed("closing");
        }
        g_object_unref(testbed);
    }
};

int main(int argc, char** argv)
{
#ifndef KOLDAN_ASAN
    // glibc counts what its per-thread caches hold as in use, and they fill over a run: the
    // heap figure is exact only without them, which takes a fresh start of the process.
    constexpr const char* kNoThreadCaches = "glibc.malloc.tcache_count=0";
    if (const char* tunables = std::getenv("GLIBC_TUNABLES");
        !tunables || std::strcmp(tunables, kNoThreadCaches) != 0) {
        ::setenv("GLIBC_TUNABLES", kNoThreadCaches, 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 2;
    }
#endif
    QCoreApplication app(argc, argv);
    TestReplugSoak test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_replug_soak.moc"
