// The host monitor: load and clock arithmetic, the tray hint, the strip chart, and the
// thread as the window drives it.
#include "app/LoadStripChart.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"
#include "monitor/CPUThread.h"
#include "monitor/ClockSpeed.h"
#include "monitor/CpuLoad.h"
#include "monitor/TrayHint.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

using namespace koldan;

namespace {

// Reads a file from the KOLDAN_FIXTURES folder; a missing file gives empty bytes, because readAll
// on an unopened file returns nothing.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(KOLDAN_FIXTURES "/%1").arg(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// User plus system CPU time of this process, in seconds; for example 1 s and 500000 µs give 1.5.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class TestMonitor : public QObject {
    Q_OBJECT
private slots:
    // DefaultTiming is shared by the threads created afterwards. 20 ms gaps make the window tests
    // see passes quickly, and stopEndsTheThreadWithinAPass calls this again to restore them.
    void initTestCase()
    {
        CPUThread::DefaultTiming().loadGapMs = 20;
        CPUThread::DefaultTiming().clockGapMs = 20;
    }

    void loadFromProcStat()
    {
        const auto before = ParseProcStat(Fixture("stat-before"));
        const auto after = ParseProcStat(Fixture("stat-after"));
        QVERIFY(before && after);
        // The idle figure adds the fixture's idle and iowait columns.
        QCOMPARE(before->idle, 22625563u + 6290u);
        // 300 ticks passed, 100 of them idle or waiting for I/O.
        QCOMPARE(LoadBetween(*before, *after), 67);
        // Counters that go backwards give 0, not a negative load, and no elapsed ticks gives 0
        // rather than a division by zero.
        QCOMPARE(LoadBetween(*after, *before), 0); // counters going backwards
        QCOMPARE(LoadBetween(*before, *before), 0);
        // A text with no cpu line, or a cpu line with a non-numeric field, yields no sample.
        QVERIFY(!ParseProcStat("intr 1 2 3\n"));
        QVERIFY(!ParseProcStat("cpu  12 x 3 4\n"));
    }

    void measureLoadAcrossTheGap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stat");
        QFile::copy(QString(KOLDAN_FIXTURES "/stat-before"), path);
        LoadSource source;
        source.path = path;
        int slept = 0;
        // The sleep hook swaps the file between the two reads, so the first read sees stat-before
        // and the second sees stat-after. slept records the gap that was asked for.
        source.sleep = [&](int ms) {
            slept = ms;
            QFile::remove(path);
            QFile::copy(QString(KOLDAN_FIXTURES "/stat-after"), path);
            return true;
        };
        QCOMPARE(MeasureLoad(source), 67);
        // A LoadSource waits 1000 ms on its own, whatever gaps initTestCase set for the thread.
        QCOMPARE(slept, 1000);

        source.path = dir.filePath("missing");
        // An unreadable stat file gives -1.
        QCOMPARE(MeasureLoad(source), -1);
    }

    void clockSpeedUsesTheWholeCounterAndTheRealElapsedTime_data()
    {
        QTest::addColumn<quint64>("ticks");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("mhz");
        // 2400000000 ticks in 1000 ms is 2400 MHz. 5000000000 is past 2^32 (4294967296), so only a
        // 64-bit difference is right. 5000000000 ticks over a real 1250 ms is 4000 MHz, not the
        // 5000 the asked-for gap would suggest.
        QTest::newRow("2.4 GHz in 1 s") << quint64(2400000000) << 1000 << 2400;
        QTest::newRow("5 GHz: past 32 bits") << quint64(5000000000) << 1000 << 5000;
        QTest::newRow("sleep ran long") << quint64(5000000000) << 1250 << 4000;
    }
    void clockSpeedUsesTheWholeCounterAndTheRealElapsedTime()
    {
        QFETCH(quint64, ticks);
        QFETCH(int, elapsedMs);
        QFETCH(int, mhz);
        // Starting just below 2^32 makes every row carry past the low 32 bits.
        std::uint64_t counter = 0xFFFFFFF0ull; // low half about to wrap
        auto time = std::chrono::steady_clock::time_point{};
        ClockSource source;
        source.readCounter = [&] { return counter; };
        source.now = [&] { return time; };
        source.sleep = [&](int) {
            counter += ticks;
            time += std::chrono::milliseconds(elapsedMs);
            return true;
        };
        QCOMPARE(MeasureClockSpeed(source), mhz);
    }

    // scaling_cur_freq holds kHz: 2400000 kHz is 2400 MHz. With no counter and no file, the result
    // is 0.
    void clockSpeedFromCpufreqWithoutACounter()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("scaling_cur_freq"));
        file.open(QIODevice::WriteOnly);
        file.write("2400000\n");
        file.close();
        ClockSource source;
        source.cpufreqPath = file.fileName();
        QCOMPARE(MeasureClockSpeed(source), 2400);
        source.cpufreqPath = dir.filePath("missing");
        QCOMPARE(MeasureClockSpeed(source), 0);
    }

    // The figure the start-up's record carries before the first measurement is in.
    void kernelClockSpeed_data()
    {
        QTest::addColumn<QByteArray>("cpufreq");
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<int>("mhz");
        const QByteArray cpuinfo = "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: "
                                   "2599.998\ncache size\t: 512 KB\n";
        QTest::newRow("cpufreq first") << QByteArray("3100000\n") << cpuinfo << 3100;
        QTest::newRow("cpuinfo without cpufreq") << QByteArray() << cpuinfo << 2599;
        QTest::newRow("neither") << QByteArray() << QByteArray("processor\t: 0\n") << 0;
        QTest::newRow("a damaged figure") << QByteArray() << QByteArray("cpu MHz\t: fast\n") << 0;
    }
    void kernelClockSpeed()
    {
        QFETCH(QByteArray, cpufreq);
        QFETCH(QByteArray, cpuinfo);
        QFETCH(int, mhz);
        QTemporaryDir dir;
        // Empty bytes leave no file behind, so that source reads as missing; the path is returned
        // either way.
        const auto write = [&dir](const QString& name, const QByteArray& bytes) {
            QFile file(dir.filePath(name));
            if (!bytes.isEmpty() && file.open(QIODevice::WriteOnly))
                file.write(bytes);
            return file.fileName();
        };
        QCOMPARE(KernelClockSpeed(write("scaling_cur_freq", cpufreq), write("cpuinfo", cpuinfo)),
                 mhz);
    }

    // Index 0 is the evaporator and indexes 1 to 4 are sensors 2 to 5. -99 shows N/A while -98 is
    // a real value. For Fahrenheit, -10 °C becomes -10×9/5+32 = 14 °F. Index 5 is speed, 6 is
    // load, -1 shows nothing, and an override replaces any hint.
    void trayHint_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("hint");
        QTest::newRow("evaporator absent") << 0 << -99 << true << ""
                                           << "Evaporator Temp: N/A";
        QTest::newRow("evaporator -98") << 0 << -98 << true << ""
                                        << "Evaporator Temp: -98 °C";
        QTest::newRow("sensor 2") << 1 << 23 << true << ""
                                  << "Sensor 2 Temp: 23 °C";
        QTest::newRow("sensor 5 absent") << 4 << -99 << true << ""
                                         << "Sensor 5 Temp: N/A";
        QTest::newRow("fahrenheit") << 0 << -40 << false << ""
                                    << "Evaporator Temp: -40 °F";
        QTest::newRow("fahrenheit -10") << 0 << -10 << false << ""
                                        << "Evaporator Temp: 14 °F";
        QTest::newRow("speed") << 5 << 0 << true << ""
                               << "CPU Speed: 1400 MHz";
        QTest::newRow("load") << 6 << 0 << true << ""
                              << "CPU load: -1 %";
        QTest::newRow("nothing chosen") << -1 << 0 << true << ""
                                        << "";
        QTest::newRow("override") << 6 << 0 << true << "FAN FAILED"
                                  << "FAN FAILED";
    }
    void trayHint()
    {
        QFETCH(int, index);
        QFETCH(int, temperature);
        QFETCH(bool, celsius);
        QFETCH(QString, override);
        QFETCH(QString, hint);
        TrayHintValues values;
        values.index = index;
        // Every temperature slot gets the row's value, so whichever index is chosen reads it.
        values.temperatures.fill(temperature);
        values.useCelsius = celsius;
        values.speed = 1400;
        values.load = -1;
        QCOMPARE(TrayHintText(values, override), hint);
    }

    void stripChartScrollsAndScales()
    {
        LoadStripChart chart;
        chart.resize(95, 28);
        // The scale starts at 100 and stays there while no point exceeds it; 150 raises it to 200.
        QCOMPARE(chart.Scale(), 100);
        for (int i = 0; i < 100; ++i) {
            chart.AddPoint(i % 2 ? 100 : 0, QColor(0, 255, 0));
            chart.Advance();
        }
        // 100 points on a 95-pixel-wide chart: only the newest fit, so fewer than 40 remain.
        QVERIFY(chart.Points().size() < 40); // older points scroll out of view
        QCOMPARE(chart.Points().back(), 100);
        QCOMPARE(chart.Scale(), 100);
        chart.AddPoint(150, QColor(0, 255, 0));
        chart.Advance();
        QCOMPARE(chart.Scale(), 200);
        // grab forces a paint of the current points.
        chart.grab(); // paints without trouble
    }

    void windowShowsEachPass()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        QLabel* speed = Find<QLabel>(form, "CPUSpeedLoadPanel");
        // Two passes, so the label shows a measured figure followed by " MHz ".
        QTRY_VERIFY(session.Monitor()->Passes() >= 2);
        QTRY_VERIFY(speed->text().endsWith(" MHz "));
        QCOMPARE(speed->text(), QString::number(session.CPUSpeed) + " MHz ");
        QVERIFY(session.CPUSpeed > 0);
        QVERIFY(session.CPULoad >= 0 && session.CPULoad <= 100);
        QTRY_VERIFY(!Find<LoadStripChart>(form, "CPULoadGraph")->Points().empty());

        // Index 5 selects the speed hint, as in the trayHint "speed" row.
        Find<QComboBox>(form, "IconShowComboBox")->setCurrentIndex(5);
        QCOMPARE(form.Tray().Hint(), QStringLiteral("CPU Speed: %1 MHz").arg(session.CPUSpeed));
    }

    void monitorWaitsUntilTheWindowIsFirstShown()
    {
        // The fixture's second argument false leaves the window unshown.
        WindowFixture window(true, false); // built, not shown yet
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        // The first 100 ms lets construction settle before CPU time is measured.
        QTest::qWait(100);
        const double before = ProcessCpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::qWait(1000);
        const double used = ProcessCpuSeconds() - before;
        QCOMPARE(session.Monitor()->Passes(), 0);
        // An idle monitor must use under 5 % of one CPU: for a 1.0 s wait, less than 0.05 s of
        // CPU.
        QVERIFY2(used < 0.05 * static_cast<double>(elapsed.elapsed()) / 1000.0,
                 qPrintable(QString::number(used)));

        // A hint that shows the processor starts the measurements before that.
        Find<QComboBox>(form, "IconShowComboBox")->setCurrentIndex(6);
        QTRY_VERIFY(session.Monitor()->Passes() > 1);
        QTRY_COMPARE(form.Tray().Hint(), QStringLiteral("CPU load: %1 %").arg(session.CPULoad));
    }

    void trayKeepsMeasuringAndTheHintFollowsEachEvaluation()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        QTRY_VERIFY(session.Monitor()->Passes() >= 1);
        // The monitor must keep making passes while the window is hidden.
        form.hide(); // minimised to the tray: the window still counts as visible
        const int passes = session.Monitor()->Passes();
        QTRY_VERIFY(session.Monitor()->Passes() > passes + 1);
        QVERIFY(Poll(form));
        QCOMPARE(Find<QLabel>(form, "CPUSpeedLoadPanel")->text(),
                 QString::number(session.CPUSpeed) + " MHz ");

        // The hint follows each poll: with the forced warning state it shows the warning text, and
        // once the state is set back it returns to the evaporator reading.
        window.unit->ForceStateCode(84); // a warning comes and goes while in the tray
        QVERIFY(Poll(form));
        QCOMPARE(form.Tray().Hint(), QString("CRITICAL TEMPERATURE"));
        window.unit->ForceStateCode(1);
        QVERIFY(Poll(form));
        QVERIFY(form.Tray().Hint().startsWith("Evaporator"));
    }

    void stopEndsTheThreadWithinAPass()
    {
        // With 1000 ms gaps, closing the window must end the thread in under 500 ms, so the thread
        // must not wait out its gap.
        CPUThread::DefaultTiming().loadGapMs = 1000;
        CPUThread::DefaultTiming().clockGapMs = 1000;
        {
            WindowFixture window;
            QTest::qWait(200);
            QElapsedTimer elapsed;
            elapsed.start();
            window.form->close();
            QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
            // After the close the session holds no monitor.
            QVERIFY(!window.Session().Monitor());
        }
        // Restores the 20 ms gaps for any test that runs after this one.
        initTestCase();
    }
};

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
