// The services of an alarm with nothing mocked: the sound through libcanberra's ALSA driver
// into ALSA's file PCM, whose captured bytes must be the wave's samples; the power-off
// request where no system bus can be reached.
#include "app/WindowFixture.h"
#include "platform/AlarmSound.h"
#include "status/WarningHandler.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

using namespace koldan;

namespace {

// The samples of a RIFF wave file: the payload of its "data" chunk.
QByteArray WaveSamples(const QByteArray& wave)
{
    qsizetype at = 12;
    while (at + 8 <= wave.size()) {
        const QByteArray id = wave.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(wave.constData() + at + 4);
        if (id == "data")
            return wave.mid(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The periodic ticks held: each test decides when the unit is polled.
void HoldTicks(UnitSession& session)
{
    for (QTimer* timer :
         {&session.PollTimer(), &session.StatusTimer(), &session.WriteChangesTimer()})
        timer->stop();
}

} // namespace

class TestWarningServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        capture = dir.filePath("capture.raw");
        QFile config(dir.filePath("asound.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("pcm.!default {\n"
                                    "    type file\n"
                                    "    slave.pcm { type null }\n"
                                    "    file \"%1\"\n"
                                    "    format \"raw\"\n"
                                    "}\n")
                         .arg(capture)
                         .toUtf8());
        config.close();
        qputenv("ALSA_CONFIG_PATH", config.fileName().toUtf8());
        qputenv("CANBERRA_DRIVER", "alsa");
    }

    void warningPlaysTheAlarmFile()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        HoldTicks(session);
        window.Settings().SetWarningChoice(AlarmSoundChoice);
        QFile::remove(capture);
        window.unit->ForceStateCode(84);
        AlarmSound& sound = session.Warnings().Sound();
        QSignalSpy ended(&sound, &AlarmSound::finished);
        QVERIFY(Poll(form)); // the answer is evaluated while the sound plays
        QVERIFY(sound.Playing());
        QVERIFY(ended.wait(kAlarmSoundLimitMs + 1000));
        QVERIFY(!sound.Playing());

        const QByteArray samples = WaveSamples(ReadAll(session.AppDirectory() + "Alarm.wav"));
        QVERIFY(samples.size() > 10000);
        QCOMPARE(ReadAll(capture), samples);
        QVERIFY(window.messages.isEmpty());
    }

    // A file that cannot be played gives the desktop's bell instead, and no message.
    void missingFileRingsTheBell()
    {
        QStringList messages;
        const MessagePresenter previous =
            SetMessagePresenter([&messages](const QString& text) { messages << text; });
        QFile::remove(capture);
        AlarmSound sound;
        QSignalSpy ended(&sound, &AlarmSound::finished);
        sound.Play(dir.filePath("Alarm.wav"));
        QVERIFY(ended.wait(kAlarmSoundLimitMs + 1000));
        SetMessagePresenter(previous);
        QVERIFY(ReadAll(capture).size() > 1000);
        QVERIFY(messages.isEmpty());
    }

    // The refusal is shown, the alarm goes on, and the unit still gets its final command.
    void unreachableSystemBusIsAShutdownRefused()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        HoldTicks(session);
        window.Settings().SetWarningChoice(IgnoreChoice);
        session.Warnings().SetWaits(200, 100, 0);
        window.unit->ForceStateCode(85);
        QVERIFY(Poll(form));
        const std::vector<std::uint8_t> finalCommand{0x01, 0x85, 0x04};
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::count(window.unit->Frames(), finalCommand) >= 1,
                                 10000);
        const auto& texts = session.StatusQueue()->Texts();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
            return text.startsWith("Shutdown refused by the system: ") && text.size() > 40;
        }));
        QVERIFY(session.ShutDownTimer().isActive() && session.BlinkTimer().isActive());
    }

private:
    QTemporaryDir dir;
    QString capture;
};

QTEST_MAIN(TestWarningServices)
#include "tst_warning_services.moc"
