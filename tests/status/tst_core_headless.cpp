// The whole session without a window, under QCoreApplication: the simulated unit driven
// through the exchange thread as a unit on USB is, the ticks shortened tenfold, logind on a
// private system bus, and every assertion on what the unit received.
#include "link/PacketFormats.h"
#include "link/SimulatedUnit.h"
#include "logs/LogFile.h"
#include "monitor/ClockSpeed.h"
#include "platform/AlarmSound.h"
#include "platform/HeadlessPrompts.h"
#include "platform/MessageBox.h"
#include "session/SessionTimings.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"
#include "settings/FanModes.h"
#include "status/DbusMock.h"
#include "status/WarningHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

using namespace koldan;

namespace {

using Frame = std::vector<std::uint8_t>;
const Frame kFinalCommand{0x01, 0x85, 0x04};
constexpr int kSpeedUp = 10;
constexpr int kLimitMs = 10000;

bool IsWrite(const Frame& frame, int number)
{
    return frame.size() == 28 && frame[1] == number && frame[2] == 0x02;
}

bool IsRead(const Frame& frame, int number)
{
    return frame.size() == 3 && frame[1] == number && frame[2] == 0x04;
}

// The payload of a data record: 24 bytes after the header.
std::string Text(const Frame& frame)
{
    return std::string(frame.begin() + 3, frame.begin() + 27);
}

int Count(const std::vector<Frame>& frames, const Frame& wanted)
{
    return static_cast<int>(std::count(frames.begin(), frames.end(), wanted));
}

// A session on the simulated unit as a service would run it: watched from the start.
struct Session {
    explicit Session(const std::function<void(SimulatedUnit&)>& prepare = {})
    {
        auto simulated = std::make_unique<SimulatedUnit>();
        if (prepare)
            prepare(*simulated);
        unit = simulated.get();
        session = std::make_unique<UnitSession>(std::move(simulated), prompts);
        QObject::connect(session.get(), &UnitSession::evaluated,
                         [this](const StatusSnapshot& snapshot) {
                             if (snapshot.link == UnitLink::Answering)
                                 answers << clock.elapsed();
                             last = snapshot;
                         });
        clock.start();
        session->StartWatching();
        session->Start();
    }
    bool WaitForStartup()
    {
        return QTest::qWaitFor([this] { return session->StartupComplete(); }, kLimitMs);
    }
    std::vector<Frame> Frames() const { return unit->Frames(); }

    HeadlessPrompts prompts;
    SimulatedUnit* unit = nullptr;
    std::unique_ptr<UnitSession> session;
    QElapsedTimer clock;
    QList<qint64> answers;
    StatusSnapshot last;
};

} // namespace

class TestCoreHeadless : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QCoreApplication::instance()->inherits("QCoreApplication") &&
                !QCoreApplication::instance()->inherits("QGuiApplication"));
        QVERIFY(DbusMock::StartPrivateSystemBus(systemBus));
        logind = std::make_unique<DbusMock>("logind", "org.freedesktop.login1", true);
        QVERIFY(logind->WaitUntilReady());
        // No notification daemon on this bus: a notification that finds none is dropped.
        SetMessagePresenter([this](const QString& text) { boxes << text; });
        SetSoundRecorder([](const QString&) { return 0; });
        SessionTimings& timings = SessionTimings::Defaults();
        timings.speedUp = kSpeedUp;
        timings.countdownMs = 400;
    }
    void cleanupTestCase()
    {
        logind.reset();
        systemBus.terminate();
        systemBus.waitForFinished(5000);
    }

    // The start-up reads in their order, then the fans' reset; then polls every 3 s (300 ms
    // here) while line 1 alternates every 5 s (500 ms): over 45 s no poll is lost to the
    // alternation, and line 2 goes with every poll.
    void startupThenEveryPoll()
    {
        Session s;
        QVERIFY(s.WaitForStartup());
        QTRY_VERIFY_WITH_TIMEOUT(s.Frames().size() >= 5, kLimitMs);
        const std::vector<Frame> start = s.Frames();
        for (int i = 0; i < 4; ++i)
            QVERIFY(IsRead(start[static_cast<std::size_t>(i)], std::array{1, 2, 3, 6}[i]));
        QVERIFY(IsWrite(start[4], 3)); // the fans' reset to "Normal"

        // The start-up's record carries a clock speed, the kernel's where the monitor's own
        // measurement is not in yet.
        if (KernelClockSpeed() > 0) {
            QFile log(s.session->OperationLog()->FileName());
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = log.readAll().split('\n');
            QVERIFY(lines.size() > 2);
            QVERIFY2(lines[2].split('\t').value(1).toInt() > 0, lines[2].constData());
        }

        QTest::qWait(45000 / kSpeedUp);
        QVERIFY2(s.answers.size() >= 14, qPrintable(QString::number(s.answers.size())));
        for (qsizetype i = 1; i < s.answers.size(); ++i)
            QVERIFY2(s.answers[i] - s.answers[i - 1] <= 3500 / kSpeedUp,
                     qPrintable(QStringLiteral("%1 ms between polls %2 and %3")
                                    .arg(s.answers[i] - s.answers[i - 1])
                                    .arg(i - 1)
                                    .arg(i)));
        const std::vector<Frame> frames = s.Frames();
        const auto count = [&frames](auto is) {
            return std::count_if(frames.begin(), frames.end(), is);
        };
        QVERIFY(count([](const Frame& f) { return IsWrite(f, 6); }) >= 8); // line 1
        QCOMPARE(count([](const Frame& f) { return IsWrite(f, 7); }),
                 count([](const Frame& f) { return IsRead(f, 1); }) - 1); // all but start-up's
        QCOMPARE(s.last.level, StatusLevel::Normal);
        QVERIFY(boxes.isEmpty());
    }

    // The status bar's tick rests once "Status: ok" shows with nothing waiting, and a queued
    // text brings it back: each text in turn, then "Status: ok" again. The write-changes tick
    // rests while nothing is pending and a change still reaches the unit.
    void idleTicksRestUntilNeeded()
    {
        Session s;
        QVERIFY(s.WaitForStartup());
        UnitSession& session = *s.session;
        QTRY_VERIFY_WITH_TIMEOUT(!session.StatusTimer().isActive(), kLimitMs);
        QCOMPARE(session.StatusBarText(), QString("Status: ok"));
        QStringList shown;
        QObject::connect(&session, &UnitSession::statusBarTextChanged,
                         [&shown](const QString& text) { shown << text; });
        session.StatusQueue()->Append("first");
        session.StatusQueue()->Append("second");
        QVERIFY(session.StatusTimer().isActive());
        // The simulated unit's own state texts may follow; the tick rests after the last.
        QTRY_VERIFY_WITH_TIMEOUT(!session.StatusTimer().isActive(), kLimitMs);
        QCOMPARE(shown.mid(0, 2), QStringList({"first", "second"}));
        QCOMPARE(shown.last(), QString("Status: ok"));
        QCOMPARE(session.StatusTimer().interval(), 1500 / kSpeedUp);

        QTRY_VERIFY_WITH_TIMEOUT(!session.WriteChangesTimer().isActive(), kLimitMs);
        session.Line1Timer().stop(); // line 1 goes out only for the change
        s.unit->ClearRecording();
        session.Settings().MarkPending(ChangeGroup::PrimaryText);
        QVERIFY(session.WriteChangesTimer().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::ranges::any_of(s.Frames(), [](const Frame& f) { return IsWrite(f, 6); }),
            kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!session.WriteChangesTimer().isActive(), kLimitMs);
        QCOMPARE(session.WriteChangesTimer().interval(), 4000 / kSpeedUp);
    }

    // A fan mode chosen while the unit's packet 03 is still unread is kept, and sent once the
    // unit has answered it; nothing is written to a record never read.
    void editWaitsForTheRecord()
    {
        Session s([](SimulatedUnit& unit) { unit.SetSilent(true); });
        QVERIFY(s.WaitForStartup());
        s.session->Settings().SetFanMode(FanPosition::Front, FanTurbo);
        s.session->OnWriteChangesTick();
        QTest::qWait(200);
        QVERIFY(s.session->Settings().Pending(ChangeGroup::FanSettings));
        const auto writes03 = [&s] {
            const std::vector<Frame> frames = s.Frames();
            std::vector<Frame> writes;
            std::copy_if(frames.begin(), frames.end(), std::back_inserter(writes),
                         [](const Frame& f) { return IsWrite(f, 3); });
            return writes;
        };
        QVERIFY(writes03().empty());

        s.unit->SetSilent(false); // answers from the next poll on; 02 and 03 are read then
        QTRY_VERIFY_WITH_TIMEOUT(s.session->Packets().FanBootRead(), kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!s.session->Settings().Pending(ChangeGroup::FanSettings),
                                 kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!writes03().empty(), kLimitMs);
        QTest::qWait(500); // a write-changes tick more
        // One 03: the reset owed since the silent start, carrying Turbo for the front fan
        // (2100 rpm both bounds), so the unit never ran the fans against the user's choice.
        QCOMPARE(writes03().size(), std::size_t{1});
        const FanBootRecord fans = s.session->Packets().FanBoot;
        QCOMPARE(fans.FrontMinSpeed, 2100);
        QCOMPARE(fans.FrontMaxSpeed, 2100);
        const PacketRequest expected = FanBootPacket(fans);
        QCOMPARE(writes03().back(), Frame(expected.bytes.begin(), expected.bytes.end()));
    }

    // State 85: one count-down, one power-off request, and after the wait the final command.
    void redStateShutsDown()
    {
        Session s;
        QVERIFY(s.WaitForStartup());
        WarningHandler& warnings = s.session->Warnings();
        warnings.SetWaits(400, 600, 0); // the count-down and the wait for the final command
        const qsizetype before = logind->Calls("PowerOff").size();
        s.unit->ForceStateCode(85);
        QTRY_COMPARE_WITH_TIMEOUT(s.last.level, StatusLevel::Critical, kLimitMs);
        QVERIFY(s.last.shutdownPending);
        QTRY_COMPARE_WITH_TIMEOUT(logind->Calls("PowerOff").size(), before + 1, kLimitMs);
        // The system powers off now; its next tick is put out of reach.
        warnings.SetWaits(60 * 60 * 1000, 600, 0);
        QVERIFY(warnings.FinalCommandOwed());
        QTRY_COMPARE_WITH_TIMEOUT(Count(s.Frames(), kFinalCommand), 1, kLimitMs);
        QTest::qWait(500);
        QCOMPARE(logind->Calls("PowerOff").size(), before + 1);
        QCOMPARE(Count(s.Frames(), kFinalCommand), 1);
    }

    // Ending while an exchange runs: what is owed goes first, then the three goodbye frames.
    void exitKeepsWhatIsOwed_data()
    {
        QTest::addColumn<bool>("finalCommandOwed");
        QTest::newRow("the final command") << true;
        QTest::newRow("an edit already stored") << false;
    }
    void exitKeepsWhatIsOwed()
    {
        QFETCH(bool, finalCommandOwed);
        Session s([](SimulatedUnit& unit) { unit.SetOperationHours(7); });
        QVERIFY(s.WaitForStartup());
        if (finalCommandOwed) {
            s.session->Warnings().SetWaits(400, 60 * 1000, 0);
            s.unit->ForceStateCode(85);
            QTRY_VERIFY_WITH_TIMEOUT(s.session->Warnings().FinalCommandOwed(), kLimitMs);
        }
        s.session->PollTimer().stop();
        QTest::qWait(100); // what was on its way has gone
        s.unit->SetExchangeDelay(300);
        const std::size_t before = s.Frames().size();
        s.session->OnPollTick(); // line 2 runs, the status read waits, when the session ends
        QTest::qWait(50);
        if (!finalCommandOwed) {
            s.session->Settings().SetPrimaryText("Frost");
            s.session->OnWriteChangesTick();
        }
        s.session->Finish();

        const auto sent = [&s, before] {
            const std::vector<Frame> frames = s.Frames();
            return std::vector<Frame>(frames.begin() + static_cast<std::ptrdiff_t>(before),
                                      frames.end());
        };
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), std::size_t{5}, kLimitMs);
        QTest::qWait(400);
        const std::vector<Frame> frames = sent();
        QCOMPARE(frames.size(), std::size_t{5}); // the waiting status read was dropped
        QVERIFY(IsWrite(frames[0], 7));
        if (finalCommandOwed) {
            QCOMPARE(frames[1], kFinalCommand);
        } else {
            QVERIFY(IsWrite(frames[1], 6));
            QCOMPARE(Text(frames[1]).substr(0, 5), std::string("Frost"));
        }
        QVERIFY(IsWrite(frames[2], 2)); // the hours
        QVERIFY(IsWrite(frames[3], 6));
        QCOMPARE(Text(frames[3]), std::string(24, ' '));
        QVERIFY(IsWrite(frames[4], 7));
        QCOMPARE(Text(frames[4]), std::string(24, ' '));
    }

    // A unit gone silent when the session ends: one goodbye frame waits out its time-out, the
    // rest are given up, and the operation log says so.
    void exitWithASilentUnitGivesUpAfterOneTimeOut()
    {
        const QString log =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Operatation.log";
        QFile::remove(log);
        Session s;
        QVERIFY(s.WaitForStartup());
        s.session->PollTimer().stop();
        QTest::qWait(100);
        s.unit->SetSilent(true);
        const std::size_t before = s.Frames().size();
        const auto logged = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QElapsedTimer exit;
        exit.start();
        s.session->Finish();
        QTRY_VERIFY_WITH_TIMEOUT(
            logged().contains("Unit did not answer at exit: display not blanked"), kLimitMs);
        QCOMPARE(s.Frames().size(), before + 1);
        s.session.reset(); // the exchange thread ends with what it was handed
        const qint64 ms = exit.elapsed();
        QVERIFY2(ms < 4500, qPrintable(QString::number(ms)));
    }

private:
    QProcess systemBus;
    std::unique_ptr<DbusMock> logind;
    QStringList boxes;
};

QTEST_GUILESS_MAIN(TestCoreHeadless)
#include "tst_core_headless.moc"
