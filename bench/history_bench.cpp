// How fast the History page draws: a year of minutes and 48 hours of samples, the page opened
// on each range, then live updates; and what one stored sample costs. Offscreen, timed with a
// monotonic clock; the drawing is forced at once rather than left to the next paint.
//
//   build/bench/history_bench        (QT_QPA_PLATFORM=offscreen is set when missing)
#include "history/HistoryStore.h"
#include "history/view/HistoryPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>

using namespace koldan::history;

namespace {

// One poll every 3 s, the interval the samples and live updates below advance by.
constexpr qint64 kPoll = 3000;

// Series up to Sensor5 start at -400 and step by 80 (series 2 starts at -240), the fans sit near
// 1500 and the rest near 40; each adds a sine that moves one radian per hour, phase-shifted by
// series, and noise of 0 to 9.
HistorySample Sample(qint64 t, QRandomGenerator& random)
{
    HistorySample sample;
    sample.msecs = t;
    for (int s = 0; s < kSeriesCount; ++s)
        sample.values[s] = (s <= Sensor5   ? -400 + 80 * s
                            : s <= RearFan ? 1500
                                           : 40) +
                           40 * std::sin(double(t) / 3.6e6 + s) + random.bounded(10);
    // Level 2 marks one ten-minute block in every nine; all others are level 1.
    sample.level = (t / 600'000) % 9 == 0 ? 2 : 1;
    sample.sensorNames = {"Evaporator", "Water", "Case", "Pump", "Room"};
    return sample;
}

// The vector is taken by value and sorted; with an even count the upper middle is picked, so for
// 30 values index 15.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Rounded down to a whole minute so that the minute rows fall on minute boundaries.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 60'000 * 60'000;
    HistoryStore store(dir.filePath("History.sqlite"));
    QRandomGenerator random(23);

    std::vector<HistoryPoint> minutes;
    // The minutes stop 48 hours back, where the raw samples begin, so the two never cover the same
    // time.
    for (qint64 t = now - 365 * 86'400'000LL; t < now - 48 * 3'600'000LL; t += 60'000) {
        const HistorySample s = Sample(t, random);
        HistoryPoint minute;
        minute.msecs = t;
        minute.count = 20;
        minute.mean = s.values;
        for (int i = 0; i < kSeriesCount; ++i) {
            minute.min[i] = s.values[i] - random.bounded(15);
            minute.max[i] = s.values[i] + random.bounded(15);
        }
        minute.level = s.level;
        minutes.push_back(minute);
        // Written in batches of one week (10080 minutes); the partial last batch is written after
        // the loop.
        if (minutes.size() == 7 * 24 * 60) {
            store.WriteMinutes(minutes);
            minutes.clear();
        }
    }
    store.WriteMinutes(minutes);
    std::vector<HistorySample> samples;
    for (qint64 t = now - 48 * 3'600'000LL; t < now; t += kPoll)
        samples.push_back(Sample(t, random));
    store.Append(samples);
    // Recent writes may still sit in SQLite's write-ahead log beside the database, so its size is
    // counted too.
    const qint64 bytes = QFileInfo(store.Path()).size() + QFileInfo(store.Path() + "-wal").size();
    std::printf("store: a year of minutes and 48 h of samples, five sensors: %.1f MB\n",
                double(bytes) / 1e6);

    qint64 clock = now;
    // The page reads time from this clock, so the live loop below advances time by hand, one poll
    // at a time.
    HistoryPage page(store, nullptr, [&clock] { return clock; });
    page.resize(1000, 600);
    page.show();
    // Both widgets are found by object name; the bench reaches them only through these names.
    auto* plot = page.findChild<QCustomPlot*>("HistoryPlot");
    auto* box = page.findChild<QComboBox*>("HistoryRangeBox");
    std::printf("plot: %d x %d pixels\n", plot->width(), plot->height());

    std::printf("%-8s %12s %14s\n", "range", "open (ms)", "live (ms)");
    for (int range = 0; range < int(kShownRanges.size()); ++range) {
        QElapsedTimer timer;
        timer.start();
        box->setCurrentIndex(range);
        // setCurrentIndex does not emit activated, which the page reacts to, so it is emitted here
        // as a user's choice would.
        emit box->activated(range);
        // Forces the drawing now, so the timer includes it rather than leaving it to the next
        // paint.
        plot->replot(QCustomPlot::rpImmediateRefresh);
        const double open = double(timer.nsecsElapsed()) / 1e6;
        std::vector<double> live;
        // Thirty live updates per range; the median keeps a single slow frame from skewing the
        // figure.
        for (int i = 0; i < 30; ++i) {
            clock += kPoll;
            const HistorySample sample = Sample(clock, random);
            timer.restart();
            page.OnSampleRecorded(sample);
            plot->replot(QCustomPlot::rpImmediateRefresh);
            live.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%-8s %12.1f %14.2f\n", kShownRanges[range].text, open, Median(live));
    }

    // What the window pays every 3 s with the page closed: one sample stored.
    std::vector<double> appends;
    // The store is timed alone, with no page redrawing, over 100 appends.
    for (int i = 0; i < 100; ++i) {
        clock += kPoll;
        QElapsedTimer timer;
        timer.start();
        store.Append(Sample(clock, random));
        appends.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("one sample stored (median of 100): %.2f ms\n", Median(appends));
    return 0;
}
