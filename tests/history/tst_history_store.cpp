// The history store on real SQLite files: samples and their roll-up into minutes at the 48 h
// boundary, gaps, the names of the time, the bound on the file's size, a damaged file set
// aside, and the recorder fed by status snapshots.
#include "HistoryFixture.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/MinuteChunk.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace koldan;
using namespace koldan::history;

namespace {

// Collects every point that Read hands to its callback between from and to. With the defaults that
// is the whole store.
std::vector<HistoryPoint> ReadAll(const HistoryStore& store, qint64 from = 0,
                                  qint64 to = std::numeric_limits<qint64>::max())
{
    std::vector<HistoryPoint> points;
    store.Read(from, to, [&](const HistoryPoint& p) { points.push_back(p); });
    return points;
}

// Adds the write-ahead log's size, since in SQLite's WAL mode recent pages sit in the -wal file.
// QFileInfo reports 0 for a file that does not exist.
qint64 FileSize(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + "-wal").size();
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Every test uses a file of its own name inside the one temporary folder.
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    void SamplesReadBackAsWritten()
    {
        HistoryStore store(Path("samples.sqlite"));
        QVERIFY(store.IsOpen());
        // The second sample changes several things at once: one reading absent, one unreadable,
        // level 3, a pending shutdown and a renamed sensor.
        HistorySample absentAndUnreadable = MakeSample(kStart + kPoll, -412);
        absentAndUnreadable.values[Sensor2] = kNoValue;
        absentAndUnreadable.values[RearFan] = kNoValue;
        absentAndUnreadable.level = 3;
        absentAndUnreadable.shutdownPending = true;
        absentAndUnreadable.sensorNames[1] = "N/A";
        QVERIFY(store.Append(MakeSample(kStart)));
        QVERIFY(store.Append(absentAndUnreadable));
        // The same time again (an answer evaluated twice) is not a second sample.
        QVERIFY(store.Append(MakeSample(kStart + kPoll, 999)));

        const auto points = ReadAll(store);
        QCOMPARE(points.size(), std::size_t(2));
        QCOMPARE(points[0].msecs, kStart);
        // MakeSample's usual readings in tenths: Sensor2 at 251 and CpuSpeed at 3600. Sensor3 is
        // left without a value.
        QCOMPARE(points[0].mean[Sensor1], -400.0);
        QCOMPARE(points[0].mean[Sensor2], 251.0);
        QCOMPARE(points[0].mean[CpuSpeed], 3600.0);
        QVERIFY(!HasValue(points[0].mean[Sensor3]));
        QCOMPARE(points[1].mean[Sensor1], -412.0);
        QVERIFY(!HasValue(points[1].mean[Sensor2]));
        QVERIFY(!HasValue(points[1].mean[RearFan]));
        QCOMPARE(points[1].level, 3);
        QVERIFY(points[1].shutdownPending);
        QCOMPARE(store.SensorNamesAt(kStart)[1], QString("Water"));
        QCOMPARE(store.SensorNamesAt(kStart + kPoll)[1], QString("N/A"));
        // A time before any sample gets the earliest names on record.
        QCOMPARE(store.SensorNamesAt(kStart - 1)[1], QString("Water"));
        // Starting one millisecond after the first sample leaves it out.
        QCOMPARE(ReadAll(store, kStart + 1).size(), std::size_t(1));
        // The clock set back a minute: the readings are kept all the same.
        QVERIFY(store.Append(MakeSample(kStart - 60'000, -420)));
        QVERIFY(store.Append(MakeSample(kStart - 57'000, -421)));
        QCOMPARE(ReadAll(store).size(), std::size_t(4));
        QCOMPARE(ReadAll(store).front().mean[Sensor1], -420.0);
    }

    // Samples older than 48 hours become minutes (minimum, mean, maximum); the rest stays.
    void RollUpAtTheFullResolutionBoundary()
    {
        HistoryStore store(Path("rollup.sqlite"));
        std::vector<HistorySample> samples;
        // Forty-nine hours of samples, one more hour than full resolution keeps.
        const qint64 end = kStart + 49 * 3'600'000LL;
        for (qint64 t = kStart; t <= end; t += kPoll) {
            // Within each minute the evaporator runs -400, -399 ... -381 (tenths).
            HistorySample sample = MakeSample(t, -400 + double((t - kStart) % 60'000 / kPoll));
            // One warning sample, 5 min 30 s after kStart. It must make the whole sixth minute
            // level 2.
            sample.level = (t - kStart) / 60'000 == 5 && (t - kStart) % 60'000 == 30'000 ? 2 : 1;
            samples.push_back(sample);
        }
        QVERIFY(store.Append(samples));

        // end is 49 h after kStart, so the cutoff falls on kStart plus one hour, and exactly 60
        // minutes lie before it.
        const qint64 cutoff = end - 48 * 3'600'000LL; // a whole minute: kStart + 1 h
        const auto points = ReadAll(store);
        std::size_t minutes = 0;
        for (const HistoryPoint& p : points) {
            if (p.msecs >= cutoff) {
                QCOMPARE(p.count, 1); // full resolution
                continue;
            }
            ++minutes;
            QCOMPARE(p.msecs % 60'000, kStart % 60'000);
            QCOMPARE(p.count, 20);
            QCOMPARE(p.min[Sensor1], -400.0);
            QCOMPARE(p.max[Sensor1], -381.0);
            // The mean of -400 through -381 is -390.5, rounded away from zero to -391.
            QCOMPARE(p.mean[Sensor1], -391.0); // -390.5 kept at whole tenths, half away from zero
            QCOMPARE(p.mean[FrontFan], 1500.0);
            QVERIFY(!HasValue(p.mean[Sensor4]));
            QCOMPARE(p.level, p.msecs == kStart + 5 * 60'000 ? 2 : 1);
        }
        QCOMPARE(minutes, std::size_t(60));
        // 60 minutes, plus 1200 samples per hour for 48 hours, plus the sample at the cutoff
        // itself.
        QCOMPARE(points.size(), std::size_t(60 + 48 * 1200 + 1));
        // A year after the last of them the minutes are gone as well.
        QVERIFY(store.Append(MakeSample(end + 366 * 86'400'000LL)));
        QCOMPARE(ReadAll(store).size(), std::size_t(1));
    }

    void Gaps_data()
    {
        // Each row gives sample offsets, the offsets marked silent, whether the store is reopened
        // before the last sample, and the expected gaps as from, to pairs.
        QTest::addColumn<QList<qint64>>("samples");  // offsets of the samples from kStart
        QTest::addColumn<QList<qint64>>("silences"); // offsets at which the unit was silent
        QTest::addColumn<bool>("reopenBeforeLast");  // the program ended before the last sample
        QTest::addColumn<QList<qint64>>("gaps");     // from, to pairs
        QTest::newRow("steady polls")
            << QList<qint64>{0, 3000, 6000, 9000} << QList<qint64>{} << false << QList<qint64>{};
        // A 9 s pause between polls is not reported as a gap. A pause of 57 s is.
        QTest::newRow("a late poll is no gap")
            << QList<qint64>{0, 3000, 12'000} << QList<qint64>{} << false << QList<qint64>{};
        QTest::newRow("evaluations missing") << QList<qint64>{0, 3000, 60'000} << QList<qint64>{}
                                             << false << QList<qint64>{3000, 60'000};
        QTest::newRow("unit silent, then answering")
            << QList<qint64>{0, 3000, 30'000} << QList<qint64>{6000, 9000, 12'000} << false
            << QList<qint64>{3000, 30'000};
        QTest::newRow("unit still silent") << QList<qint64>{0, 3000} << QList<qint64>{6000, 9000}
                                           << false << QList<qint64>{3000, 9000};
        // Reopening the store before the last sample, two hours later, makes the whole stretch a
        // gap from the last sample before it.
        QTest::newRow("program not running") << QList<qint64>{0, 3000, 7'200'000} << QList<qint64>{}
                                             << true << QList<qint64>{3000, 7'200'000};
    }
    void Gaps()
    {
        QFETCH(QList<qint64>, samples);
        QFETCH(QList<qint64>, silences);
        QFETCH(bool, reopenBeforeLast);
        QFETCH(QList<qint64>, gaps);
        // The data tag names the file, so each row starts with an empty store.
        const QString path = Path(QTest::currentDataTag());
        auto store = std::make_unique<HistoryStore>(path);
        for (int i = 0; i < samples.size(); ++i) {
            if (reopenBeforeLast && i == samples.size() - 1)
                store = std::make_unique<HistoryStore>(path);
            // With three or more samples, the silences are marked just before the third sample is
            // appended.
            for (qint64 silence : silences)
                if (i == 2)
                    QVERIFY(store->MarkSilent(kStart + silence));
            QVERIFY(store->Append(MakeSample(kStart + samples[i])));
        }
        // With only two samples, the silences come after both, leaving the unit silent at the end.
        if (samples.size() == 2)
            for (qint64 silence : silences)
                QVERIFY(store->MarkSilent(kStart + silence));
        QList<qint64> found;
        // Gaps are read over one day from kStart and flattened into offsets to compare with the
        // row.
        for (const Gap& gap : store->Gaps(kStart, kStart + 86'400'000LL))
            found << gap.fromMsecs - kStart << gap.toMsecs - kStart;
        QCOMPARE(found, gaps);
    }

    // A year of minutes at all five sensors with noise, and 48 h of samples: the bound the
    // README states.
    void SizeStaysBounded()
    {
        const QString path = Path("year.sqlite");
        HistoryStore store(path);
        // A fixed seed gives the same data, and so the same file size, on every run.
        QRandomGenerator random(23);
        const qint64 yearStart = kStart - 365 * 86'400'000LL;
        std::vector<HistoryPoint> minutes;
        // 525,600 minutes, one per minute for a year before kStart.
        for (qint64 t = yearStart; t < kStart; t += 60'000) {
            HistoryPoint minute;
            minute.msecs = t;
            minute.count = 20;
            for (int s = 0; s < kSeriesCount; ++s) {
                // Base values: the five sensors from -400 up in steps of 100 tenths, the fans at
                // 1500 and the CPU series at 50.
                const double base = s <= Sensor5 ? -400 + 100 * s : s <= RearFan ? 1500 : 50;
                // A slow wave, one radian every four hours, so neighbouring minutes differ like
                // real readings.
                const double wave = 50 * std::sin(double(t / 60'000) / 240.0 + s);
                minute.min[s] = base + wave - random.bounded(20);
                minute.mean[s] = base + wave;
                minute.max[s] = base + wave + random.bounded(20);
            }
            minute.level = 1;
            minutes.push_back(minute);
            // Writes one day (1440 minutes) per call rather than the whole year at once.
            if (minutes.size() == 24 * 60) {
                QVERIFY(store.WriteMinutes(minutes));
                minutes.clear();
            }
        }
        std::vector<HistorySample> samples;
        for (qint64 t = kStart; t < kStart + 48 * 3'600'000LL; t += kPoll) {
            HistorySample sample = MakeSample(t, -400 + random.bounded(30));
            for (int s = Sensor3; s <= Sensor5; ++s)
                sample.values[s] = 300 + random.bounded(30);
            sample.values[CpuLoad] = random.bounded(101);
            samples.push_back(sample);
        }
        QVERIFY(store.Append(samples));
        const qint64 size = FileSize(path);
        qInfo("a year of minutes and 48 h of samples: %lld bytes", size);
        // Under 20 MiB, counting the main file and its write-ahead log.
        QVERIFY2(size < 20 * 1024 * 1024, qPrintable(QString::number(size)));
        // The year is counted back from the newest sample: its first two days have gone.
        QCOMPARE(ReadAll(store, yearStart, yearStart + 46 * 3'600'000LL).size(), std::size_t(0));
        const qint64 day3 = yearStart + 3 * 86'400'000LL;
        // The first hour of the third day is still there, as 60 minutes.
        QCOMPARE(ReadAll(store, day3, day3 + 3'600'000LL - 1).size(), std::size_t(60));
    }

    void DamagedFileSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("truncated"); // a real history cut short rather than garbage
        QTest::newRow("garbage")
            << QByteArray("not a database at all, but a file of text\n").repeated(200) << false;
        QTest::newRow("cut short") << QByteArray() << true;
    }
    void DamagedFileSetAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, truncated);
        const QString path = Path(truncated ? "cut.sqlite" : "garbage.sqlite");
        if (truncated) {
            {
                // A real history of 5000 samples. The store closes at the end of the block so the
                // file can be damaged.
                HistoryStore store(path);
                std::vector<HistorySample> samples;
                for (int i = 0; i < 5000; ++i)
                    samples.push_back(MakeSample(kStart + i * kPoll));
                QVERIFY(store.Append(samples));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Overwrites four 4096-byte pages starting at the fourth page with a fill byte.
            file.seek(3 * 4096);
            file.write(QByteArray(4096 * 4, '\xA5')); // pages overwritten
            file.close();
            // Removes the write-ahead log, so only the damaged main file is left.
            QFile::remove(path + "-wal");
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Keeps the damaged bytes to compare against the copy the store sets aside.
        const QByteArray damaged = [&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();

        HistoryStore store(path);
        QVERIFY(store.IsOpen());
        const auto setAside = store.TakeSetAsideNotice();
        // The damaged file is moved to a name starting with the path plus ".broken-".
        QVERIFY(setAside && setAside->startsWith(path + ".broken-"));
        QCOMPARE(store.TakeSetAsideNotice(), std::nullopt); // told once
        QFile broken(*setAside);
        QVERIFY(broken.open(QIODevice::ReadOnly));
        // The set-aside file matches the damaged one byte for byte.
        QCOMPARE(broken.readAll(), damaged);
        // After setting the file aside the store starts empty and accepts samples.
        QVERIFY(store.Append(MakeSample(kStart)));
        QCOMPARE(ReadAll(store).size(), std::size_t(1));
    }

    void HourChunksRoundTrip()
    {
        std::vector<HistorySample> samples;
        // A sample every 7 s for one hour, with values from -96 to 0 tenths, so each minute gets
        // eight or nine samples.
        for (qint64 t = kStart; t < kStart + 3'600'000LL; t += 7'000)
            samples.push_back(MakeSample(t, double(-(t / 1000) % 97)));
        // One missing reading, so the encoding has to carry an absent value.
        samples[10].values[Sensor2] = kNoValue;
        const auto minutes = RollUpToMinutes(samples);
        QCOMPARE(minutes.size(), std::size_t(60));
        // Encodes an hour of minutes anchored at kStart and decodes it back from the same anchor.
        const auto decoded = DecodeHour(kStart, EncodeHour(kStart, minutes));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), minutes.size());
        for (std::size_t i = 0; i < minutes.size(); ++i) {
            QCOMPARE((*decoded)[i].msecs, minutes[i].msecs);
            QCOMPARE((*decoded)[i].count, minutes[i].count);
            for (int s = 0; s < kSeriesCount; ++s) {
                QCOMPARE(HasValue((*decoded)[i].mean[s]), HasValue(minutes[i].mean[s]));
                if (HasValue(minutes[i].mean[s])) {
                    QCOMPARE((*decoded)[i].min[s], minutes[i].min[s]);
                    // The encoded mean holds whole tenths, so it is compared against the rounded
                    // mean.
                    QCOMPARE((*decoded)[i].mean[s], std::round(minutes[i].mean[s]));
                }
            }
        }
        // Neither a buffer that does not decompress nor a compressed but meaningless payload
        // decodes.
        QVERIFY(!DecodeHour(kStart, QByteArray("\x00\x00\x00\x05hello", 9)));
        QVERIFY(!DecodeHour(kStart, qCompress(QByteArray("\x01\x02\x00", 3))));
    }

    // The recorder: a fresh snapshot is a sample in the user's terms, a stale one a gap.
    void RecorderFollowsSnapshots()
    {
        HistoryStore store(Path("recorder.sqlite"));
        qint64 now = kStart;
        // The recorder's clock reads now, so the test can move time forward for the stale
        // snapshot.
        HistoryRecorder recorder(store, nullptr, [&] { return now; });
        QSignalSpy recorded(&recorder, &HistoryRecorder::sampleRecorded);
        StatusSnapshot snapshot;
        snapshot.stale = false;
        snapshot.lastAnswer = QDateTime::fromMSecsSinceEpoch(kStart);
        snapshot.level = StatusLevel::Warning;
        snapshot.stateCode = 7;
        snapshot.sensors[0] = {1, "Evaporator", true, -405, -41, "Normal", StatusLevel::Normal};
        // A sensor flagged false is stored as absent, not as its raw -990.
        snapshot.sensors[1] = {2, "N/A", false, -990, -99, "", StatusLevel::Normal};
        snapshot.fans[0] = {1480, true, "Normal", StatusLevel::Normal};
        // A fan flagged false is likewise stored without a value.
        snapshot.fans[1] = {12000, false, "Normal", StatusLevel::Normal};
        snapshot.cpuLoadPercent = 12;
        snapshot.cpuSpeedMhz = 4200;
        recorder.Record(snapshot);
        // Same lastAnswer as before, so no second sample is recorded.
        recorder.Record(snapshot); // the same answer again
        QCOMPARE(recorded.size(), 1);
        now = kStart + 6000;
        StatusSnapshot silent = snapshot;
        silent.stale = true;
        // A stale snapshot records no sample but leaves a gap ending at the current time, kStart +
        // 6000.
        recorder.Record(silent);
        QCOMPARE(recorded.size(), 1);

        const auto points = ReadAll(store);
        QCOMPARE(points.size(), std::size_t(1));
        QCOMPARE(points[0].mean[Sensor1], -405.0);
        QVERIFY(!HasValue(points[0].mean[Sensor2]));
        QCOMPARE(points[0].mean[FrontFan], 1480.0);
        QVERIFY(!HasValue(points[0].mean[RearFan]));
        QCOMPARE(points[0].mean[CpuLoad], 12.0);
        QCOMPARE(points[0].mean[CpuSpeed], 4200.0);
        QCOMPARE(points[0].level, int(StatusLevel::Warning));
        QCOMPARE(points[0].stateCode, 7);
        QCOMPARE(store.Gaps(kStart, kStart + 6000).size(), std::size_t(1));
        QCOMPARE(store.Gaps(kStart, kStart + 6000)[0].toMsecs, kStart + 6000);
    }

    void RecorderTellsOfASetAsideFileOnce()
    {
        const QString path = Path("told.sqlite");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8192 bytes of text, which is no database, so opening the file sets it aside.
            file.write(QByteArray(8192, 'x'));
        }
        HistoryStore store(path);
        HistoryRecorder recorder(store);
        QSignalSpy trouble(&recorder, &HistoryRecorder::trouble);
        StatusSnapshot snapshot;
        snapshot.stale = false;
        // Three fresh snapshots are recorded, but the set-aside file is reported only once.
        for (int i = 0; i < 3; ++i) {
            snapshot.lastAnswer = QDateTime::fromMSecsSinceEpoch(kStart + i * kPoll);
            recorder.Record(snapshot);
        }
        QCOMPARE(trouble.size(), 1);
        QVERIFY(trouble[0][0].toString().contains(path + ".broken-"));

        // A folder that does not exist: nothing can be written, and that is told once.
        HistoryStore nowhere(dir_.filePath("missing/History.sqlite"));
        QVERIFY(!nowhere.IsOpen());
        HistoryRecorder lost(nowhere);
        QSignalSpy told(&lost, &HistoryRecorder::trouble);
        for (int i = 0; i < 3; ++i) {
            snapshot.lastAnswer = QDateTime::fromMSecsSinceEpoch(kStart + (10 + i) * kPoll);
            lost.Record(snapshot);
        }
        // Three failed records produce one trouble signal.
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0][0].toString().startsWith("History cannot be written to "));
        QVERIFY(told[0][0].toString().contains("does not exist"));
    }
};

// Runs the tests under a QCoreApplication, since no widget is used.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
