// Appends samples to a history file, one transaction each, and prints the time of every
// sample once its transaction has returned; the parent kills it with SIGKILL at any moment.
// The full-resolution window is five minutes, so that roll-ups run while it writes.
#include "HistoryFixture.h"
#include "history/HistoryStore.h"

#include <cstdio>

using namespace koldan::history;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    HistoryLimits limits;
    limits.fullResolutionMsecs = 5 * 60'000;
    HistoryStore store(QString::fromLocal8Bit(argv[1]), limits);
    qint64 t = kStart + std::atoll(argv[2]);
    for (;;) {
        t += kPoll;
        if (!store.Append(MakeSample(t, double(t / kPoll % 50))))
            return 1;
        std::printf("%lld\n", static_cast<long long>(t));
        std::fflush(stdout);
    }
}
