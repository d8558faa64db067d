// The window never waits for the unit: the real window over the real USB link, the unit
// emulated beneath libusb by umockdev. A unit that falls silent keeps every exchange waiting
// out its 3 s time-outs, on the engine's thread; the window's thread must stay free.
#include "../link/EmulatedUnit.h"
#include "app/MainWindow.h"
#include "link/ControllerLink.h"
#include "platform/MessageBox.h"

#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>

using namespace koldan;
using koldan::testing::Bytes;
using koldan::testing::EmulatedUnit;

namespace {

// How late a 10 ms tick of the window may come. A wait for the unit shows as a stall of its
// time-out (3 s); an instrumented build on a loaded machine is slower by itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kStallBoundMs = 300;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr qint64 kStallBoundMs = 300;
#else
constexpr qint64 kStallBoundMs = 100;
#endif
#else
constexpr qint64 kStallBoundMs = 100;
#endif

Bytes FrameBytes(const PacketRequest& request)
{
    return Bytes(request.bytes.begin(), request.bytes.end());
}

Bytes ReadFrame(std::uint8_t number)
{
    return Bytes{kFrameStart, number, kFrameEnd};
}

// A unit with some hours run that answers every read and write, until it is told to fall
// silent.
class TalkingUnit {
public:
    std::optional<Bytes> Respond(const Bytes& written) const
    {
        if (silent.load() || written.size() < 3)
            return std::nullopt;
        const std::uint8_t number = written[1];
        if (written.size() == 3) {
            PacketData data{};
            if (number == 1) {
                // Running and cold: the evaporator at -40.5 °C, the room at 23.5 °C, no
                // further sensors, both fans turning.
                data[2] = 1;
                const std::array<int, 5> tenths{-405, 235, -999, -999, -999};
                for (int i = 0; i < 5; ++i)
                    PutWord(data, 3 + 2 * i, tenths[i]);
                PutWord(data, 13, 1700);
                PutWord(data, 15, 1700);
            }
            if (number == 2) {
                data[1] = 'C';
                data[3] = 'E';
                PutWord(data, 17, 1234);
            }
            if (number == 3)
                PutWord(data, 6, -330);
            return FrameBytes(DataRequest(number, data));
        }
        if (number == 6 || number == 7)
            return written; // the display lines are echoed
        return Bytes{kFrameStart, number, kFrameEnd};
    }
    std::atomic<bool> silent{false};
};

// The longest a 10 ms timer on the window's thread came late while the test waited.
class StallMeter {
public:
    StallMeter()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(10);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            longestLateness_ = std::max(longestLateness_, since_.restart() - 10);
        });
        since_.start();
        tick_.start();
    }
    qint64 LongestLateness() const { return longestLateness_; }

private:
    QTimer tick_;
    QElapsedTimer since_;
    qint64 longestLateness_ = 0;
};

std::vector<Bytes> Since(const std::vector<Bytes>& frames, std::size_t first)
{
    return {frames.begin() + static_cast<std::ptrdiff_t>(std::min(first, frames.size())),
            frames.end()};
}

} // namespace

class TestWindowNeverWaits : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        testbed_ = umockdev_testbed_new();
        if (!umockdev_in_mock_environment())
            QFAIL("run this test under umockdev-wrapper");
        previous_ = SetMessagePresenter([this](const QString& text) { messages_ << text; });
    }
    void cleanup()
    {
        SetMessagePresenter(previous_);
        g_clear_object(&testbed_);
    }

    // Start-up, polls, 30 s of silence and the exit, with the window's thread watched all
    // along; closing during a silent exchange returns at once, and the process ends after
    // that exchange's time-out.
    void silentUnitNeverStallsTheWindow()
    {
        EmulatedUnit emulated(testbed_, 2);
        TalkingUnit unit;
        emulated.SetResponder([&unit](const Bytes& written) { return unit.Respond(written); });
        auto form = std::make_unique<MainWindow>(std::make_unique<UsbControllerLink>());
        QVERIFY(!form->TerminationRequested());
        UnitSession& session = form->Session();
        ControllerPackets& packets = session.Packets();
        form->show();
        auto* bar = form->findChild<QStatusBar*>("MainStatusBar");
        QVERIFY(bar);
        QStringList statusTexts;
        connect(bar, &QStatusBar::messageChanged,
                [&statusTexts](const QString& text) { statusTexts << text; });

        // Start-up: packets 01, 02, 03 and 06 read, then the fans' reset written to 03.
        QTRY_VERIFY_WITH_TIMEOUT(session.StartupComplete(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(emulated.Written().size() >= 5, 5000);
        std::vector<Bytes> startup = emulated.Written();
        startup.resize(5); // the first poll may have begun
        for (int i = 0; i < 4; ++i)
            QCOMPARE(startup[i], ReadFrame(std::array<std::uint8_t, 4>{1, 2, 3, 6}[i]));
        QCOMPARE(startup[4].size(), std::size_t{28});
        QCOMPARE(startup[4][1], std::uint8_t{3});
        QCOMPARE(packets.Config.OperationHours, 1234);
        QTRY_VERIFY_WITH_TIMEOUT(packets.StatusAnswers() >= 2, 4000);
        QCOMPARE(session.CurrentSnapshot().level, StatusLevel::Normal);

        // A poll every 3 s: line 2, then the status request, answered.
        const std::vector<Bytes> poll = Since(emulated.Written(), startup.size());
        QCOMPARE(poll.size(), std::size_t{2});
        QVERIFY(!session.CurrentSnapshot().shutdownPending);
        QCOMPARE(poll[0][1], std::uint8_t{7});
        QCOMPARE(poll[1], ReadFrame(1));

        // Silence for 30 s: each exchange waits out its time-out on the engine's thread; the
        // polls that fall due meanwhile are scheduled behind it, and the user is told.
        unit.silent = true;
        StallMeter meter;
        const std::size_t beforeSilence = emulated.Written().size();
        const int answers = packets.StatusAnswers();
        QTest::qWait(30000);
        qInfo("longest stall of the window's thread: %lld ms", meter.LongestLateness());
        QVERIFY2(
            meter.LongestLateness() < kStallBoundMs,
            qPrintable(QStringLiteral("the window stalled %1 ms").arg(meter.LongestLateness())));
        QCOMPARE(packets.StatusAnswers(), answers);
        // Each poll still sends line 2 and the status request; a poll takes two time-outs, so
        // the tick after it falls due while its status request runs and waits its turn.
        const std::vector<Bytes> silence = Since(emulated.Written(), beforeSilence);
        int polls = 0;
        for (std::size_t i = 1; i < silence.size(); ++i) {
            if (silence[i] == ReadFrame(1)) {
                ++polls;
                QCOMPARE(silence[i - 1][1], std::uint8_t{7});
            }
        }
        QString sent;
        for (const Bytes& frame : silence)
            sent += QString::number(frame[1]) + ' ';
        // Other ticks' frames (line 1, settings) take their time-outs too.
        QVERIFY2(polls >= 2 && polls <= 6, qPrintable(sent));
        QVERIFY(statusTexts.contains(kConnectionLostMessage));

        // Unplugged and plugged in again, speaking: the polls are answered again, and the
        // window kept answering all along.
        emulated.Unplug();
        QTest::qWait(1000);
        unit.silent = false;
        emulated.Plug();
        QTRY_VERIFY_WITH_TIMEOUT(packets.StatusAnswers() > answers, 15000);
        QVERIFY2(
            meter.LongestLateness() < kStallBoundMs,
            qPrintable(QStringLiteral("the window stalled %1 ms").arg(meter.LongestLateness())));

        // Closed while a silent exchange runs: back to the desktop at once.
        unit.silent = true;
        const std::size_t beforeLastSilence = emulated.Written().size();
        QTRY_VERIFY_WITH_TIMEOUT(
            emulated.Written().size() > beforeLastSilence && session.Exchange().Busy(), 7000);
        const std::size_t beforeExit = emulated.Written().size();
        QElapsedTimer closing;
        closing.start();
        form->close();
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!form->isVisible());

        // The process ends once the exchange running has had its time-out, and no later: a unit
        // that does not answer during the exit has its goodbye frames (hours to 02, both
        // display lines blank) given up, rather than each waiting out time-outs of its own.
        closing.restart();
        form.reset();
        QVERIFY2(closing.elapsed() < 3000 + 1000, qPrintable(QString::number(closing.elapsed())));
        const std::vector<Bytes> exit = Since(emulated.Written(), beforeExit);
        QVERIFY2(exit.empty(), qPrintable(QString::number(exit.size())));
        QCOMPARE(messages_, QStringList());
    }

private:
    UMockdevTestbed* testbed_ = nullptr;
    MessagePresenter previous_;
    QStringList messages_;
};

QTEST_MAIN(TestWindowNeverWaits)
#include "tst_window_never_waits.moc"
