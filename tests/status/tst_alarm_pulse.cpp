// The alarm and the critical shutdown as a desktop runs them: the alarm through libcanberra
// into a private PulseAudio that plays in real time (a null sink), logind on a private system
// bus, the real window against the simulated unit in a lasting fault. Nothing is recorded
// instead of played.
#include "app/WindowFixture.h"
#include "platform/AlarmSound.h"
#include "status/DbusMock.h"
#include "status/WarningHandler.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace koldan;

namespace {

constexpr int kLimitMs = 20000;
const std::vector<std::uint8_t> kFinalCommand{0x01, 0x85, 0x04};

// How long a wave file plays, from its header: the "data" chunk's size over the byte rate.
int WaveMilliseconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wave = file.readAll();
    const auto le32 = [&wave](qsizetype at) {
        return quint32(quint8(wave[at])) | quint32(quint8(wave[at + 1])) << 8 |
               quint32(quint8(wave[at + 2])) << 16 | quint32(quint8(wave[at + 3])) << 24;
    };
    const quint32 byteRate = le32(28);
    const qsizetype data = wave.indexOf("data");
    return data < 0 || byteRate == 0 ? 0 : int(qint64(le32(data + 4)) * 1000 / byteRate);
}

} // namespace

class TestAlarmPulse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(DbusMock::StartPrivateSystemBus(systemBus));
        logind = std::make_unique<DbusMock>("logind", "org.freedesktop.login1", true);
        QVERIFY(logind->WaitUntilReady());

        // The sound server of a desktop session, private to this test.
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native";
        pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pulse.start("pulseaudio",
                    {"-n", "--load=module-null-sink", "--load=module-native-protocol-unix",
                     "--daemonize=no", "--exit-idle-time=-1", "--log-level=error"});
        QVERIFY(pulse.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), kLimitMs);
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("CANBERRA_DRIVER", "pulse"); // no falling back to ALSA unnoticed
    }
    void cleanupTestCase()
    {
        logind.reset();
        pulse.terminate();
        pulse.waitForFinished(5000);
        systemBus.terminate();
        systemBus.waitForFinished(5000);
    }

    // The sound server reports the end after the sound has played, in real time; a request
    // while it plays is skipped.
    void alarmPlaysInRealTime()
    {
        WindowFixture window;
        const QString path = LocateAlarmSound(window.Session().AppDirectory());
        const int lastsMs = WaveMilliseconds(path);
        QVERIFY(lastsMs >= 500);
        AlarmSound sound;
        QSignalSpy ended(&sound, &AlarmSound::finished);
        QElapsedTimer clock;
        clock.start();
        sound.Play(path);
        QVERIFY(sound.Playing());
        sound.Play(path);
        QVERIFY(ended.wait(kAlarmSoundLimitMs + 1000));
        const qint64 tookMs = clock.elapsed();
        QVERIFY2(tookMs >= lastsMs * 9 / 10 && tookMs < kAlarmSoundLimitMs,
                 qPrintable(QString::number(tookMs)));
        QTest::qWait(lastsMs + 300);
        QCOMPARE(ended.size(), 1);
    }

    // A lasting fault with the choice "Alarm Sound": the unit is polled and evaluated all
    // along, the count-down keeps falling, logind is asked once, the unit gets its final
    // command once, and the error log holds one record per evaluation and one for the start
    // of the shutdown.
    void lastingFaultUnderARealSoundServer()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        for (QTimer* timer :
             {&session.PollTimer(), &session.StatusTimer(), &session.WriteChangesTimer()})
            timer->stop();
        window.Settings().SetWarningChoice(AlarmSoundChoice);
        WarningHandler& warnings = session.Warnings();
        const int countdownMs = 6000;
        warnings.SetWaits(countdownMs, 1000, 0);
        session.PollTimer().setInterval(500);
        window.unit->ForceStateCode(85);

        int evaluations = 0;
        int evaluationsDuringASound = 0;
        QList<int> remaining;
        connect(&session, &UnitSession::evaluated, this, [&](const StatusSnapshot& snapshot) {
            ++evaluations;
            evaluationsDuringASound += warnings.Sound().Playing();
            if (snapshot.shutdownPending && !warnings.FinalCommandOwed() &&
                logind->Calls("PowerOff").isEmpty())
                remaining << snapshot.shutdownSecondsLeft;
        });
        const int recordsBefore = ErrorRecords(form);
        QVERIFY(logind->Calls("PowerOff").isEmpty());
        QElapsedTimer clock;
        clock.start();
        session.PollTimer().start();
        QTRY_COMPARE_WITH_TIMEOUT(logind->Calls("PowerOff").size(), 1, kLimitMs);
        const qint64 poweredOffAfterMs = clock.elapsed();
        const auto frames = [&window] {
            return std::ranges::count(window.unit->Frames(), kFinalCommand);
        };
        QTRY_COMPARE_WITH_TIMEOUT(frames(), 1, kLimitMs);
        session.PollTimer().stop();

        QVERIFY2(poweredOffAfterMs < countdownMs + 1500,
                 qPrintable(QString::number(poweredOffAfterMs)));
        QVERIFY(remaining.size() >= 8);
        for (int i = 1; i < remaining.size(); ++i)
            QVERIFY(remaining[i] <= remaining[i - 1]);
        QVERIFY(remaining.first() > remaining.last());
        QVERIFY(evaluationsDuringASound >= 3); // the sound did not hold the poll up
        QCOMPARE(ErrorRecords(form) - recordsBefore, evaluations + 1);
        QCOMPARE(logind->Calls("PowerOff").size(), 1);
        QCOMPARE(frames(), 1);
    }

private:
    QProcess systemBus;
    QProcess pulse;
    std::unique_ptr<DbusMock> logind;
};

QTEST_MAIN(TestAlarmPulse)
#include "tst_alarm_pulse.moc"
