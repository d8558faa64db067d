// The System tab after each status answer, with the simulated unit reporting the cases.
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace koldan;

namespace {

// The user's sensors, set as the Setup page sets them and stored by the write-changes tick
// (a sensor's direction takes effect when it is stored).
void SetUpSensors(MainWindow& form)
{
    const char* names[] = {"Evaporator", "Ambient", "Compressor", "Harddisk", "Optional"};
    SettingsModel& settings = form.Session().Settings();
    // Sensor 0 keeps its location and direction; sensors 1 to 4 take the names above, and only
    // sensor 1 (Ambient) is set as lower, so it alarms when a reading falls below its limits while
    // the others alarm when a reading rises above theirs.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            settings.SetSensorLocation(i, names[i]);
            settings.SetHigher(i, i != 1);
        }
        // Limits are whole degrees and readings tenths: the Evaporator warns at -10 and shuts down
        // at 0, Ambient at 5 and 0, the rest at 50 and 60, so a reading of 550 tenths warns on
        // sensor 3 and 650 raises its alarm.
        settings.SetWarningLimit(i, i == 0 ? -10 : i == 1 ? 5 : 50);
        settings.SetShutdownLimit(i, i == 0 ? 0 : i == 1 ? 0 : 60);
    }
    // QVERIFY in a void helper only returns from the helper, so a failed store still fails the
    // test but the window built around it goes on.
    QVERIFY(WriteChanges(form));
}

// The defaults give a quiet reading: state 1, an evaporator at -40.0 °C (the tray hint's "-40
// °C"), the next three inside their limits, the fifth at -999, which leaves that sensor hidden,
// and both fans at 1700 rpm.
struct Reading {
    int code = 1;
    int tenths[5] = {-400, 235, 300, 300, -999};
    int front = 1700;
    int rear = 1700;
};

// The window with its periodic ticks held: each test decides when the unit is polled and
// when the status bar takes its next message.
struct Window {
    // The poll, status and write-changes ticks are stopped before anything else so no background
    // poll or queue step can race a test's own Poll or Queue checks.
    explicit Window(bool show = true) : fixture(true, show)
    {
        UnitSession& session = fixture.Session();
        for (QTimer* timer :
             {&session.PollTimer(), &session.StatusTimer(), &session.WriteChangesTimer()})
            timer->stop();
        // Emptying the queue first lets each test compare Queue() against only the texts its own
        // polls added.
        DrainStatusQueue(form); // what the start-up's own read queued
        SetUpSensors(form);
    }

    // One status answer with the reading, waited for.
    [[nodiscard]] bool Poll(const Reading& reading)
    {
        // Sensors are numbered from 1 on the simulated unit but from 0 in Reading, hence i + 1;
        // the call is qualified because this member Poll hides the free function that runs one
        // poll and waits for its answer.
        fixture.unit->ForceStateCode(reading.code);
        for (int i = 0; i < 5; ++i)
            fixture.unit->ForceTemperatureTenths(i + 1, reading.tenths[i]);
        fixture.unit->ForceFanRpm(reading.front, reading.rear);
        return koldan::Poll(form);
    }
    QStringList Queue()
    {
        QStringList texts;
        // Copied into a QStringList so QCOMPARE can show both lists when they differ.
        for (const QString& text : fixture.Session().StatusQueue()->Texts())
            texts << text;
        return texts;
    }
    QLabel* Label(const QString& name) { return Find<QLabel>(form, name); }
    const SensorRecord& Sensor(int index) const
    {
        return form.Session().Sensors()[static_cast<std::size_t>(index)];
    }
    // A shutdown counts as pending exactly while the shut-down timer runs.
    bool ShutdownPending() { return fixture.Session().ShutDownTimer().isActive(); }

    WindowFixture fixture;
    // Declared after fixture, so fixture is built first and form already refers to its window when
    // the constructor body drains and sets it up.
    MainWindow& form = *fixture.form;
};

} // namespace

class TestStatusPresentation : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the state code, the panel's text and colour, the message it queues (empty for
    // none), and the code kept in the status packet; an unknown code such as 200 is kept as 3 and
    // shown as Normal.
    void stateCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0 << "POWER UP" << StatusColourGreen << "POWER UP" << 0;
        QTest::newRow("1") << 1 << "Normal" << StatusColourGreen << "" << 1;
        QTest::newRow("2") << 2 << "BOOT DELAY" << StatusColourGreen << "BOOT DELAY" << 2;
        QTest::newRow("3") << 3 << "Normal" << StatusColourGreen << "" << 3;
        QTest::newRow("6") << 6 << "IDLE" << StatusColourGreen << "IDLE" << 6;
        QTest::newRow("7") << 7 << "REST" << StatusColourGreen << "REST" << 7;
        QTest::newRow("200 unknown") << 200 << "Normal" << StatusColourGreen << "" << 3;
        QTest::newRow("80") << 80 << "TO SLOW" << StatusColourRed
                            << "TO SLOW - The cooling didnt reach appropiate temperature in time"
                            << 80;
        QTest::newRow("81") << 81 << "RESTART DELAY" << StatusColourOrange
                            << "RESTART DELAY - Compressor must rest" << 81;
        QTest::newRow("84") << 84 << "CRITICAL TEMPERATURE" << StatusColourOrange
                            << "CRITICAL TEMPERATURE -  System is critical in controlling the "
                               "temperature"
                            << 84;
        QTest::newRow("86") << 86 << "STOP FAILURE" << StatusColourRed
                            << "STOP FAILURE - Unsuccesfull attempt to stop the system" << 86;
    }
    void stateCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(QString, message);
        QFETCH(int, stored);
        Window window;
        Reading reading;
        reading.code = code;
        QVERIFY(window.Poll(reading));
        QLabel* panel = window.Label("SystemStatPanel");
        QCOMPARE(panel->text(), text);
        QCOMPARE(TextColour(panel), colour);
        // Red states queue the two shutdown texts after their own message, so e.g. code 80 gives
        // three queued texts.
        QStringList queued = message.isEmpty() ? QStringList() : QStringList{message};
        if (colour == StatusColourRed) // the critical shutdown announces itself
            queued << "TEMPERATURE CRITICAL - SHUTTING DOWN"
                   << "CLOSE CONTROL CENTER TO CANCEL SHUTDOWN";
        QCOMPARE(window.Queue(), queued);
        // Compared as int so unknown codes are checked against what the packet actually keeps.
        QCOMPARE(int(window.form.Session().Packets().Status.SystemState), stored);
        // Warnings and faults replace the hint's reading with the state.
        const bool fault = colour != StatusColourGreen;
        QCOMPARE(window.form.Tray().Hint(), fault ? text : QString("Evaporator Temp: -40 °C"));
        QCOMPARE(window.ShutdownPending(), colour == StatusColourRed);
    }

    // Code 83 is treated as red here: it starts both the shut-down timer and the blink timer.
    void faultStartsShutdownOnceAndClears()
    {
        Window window;
        UnitSession& session = window.form.Session();
        Reading reading;
        reading.code = 83;
        QVERIFY(window.Poll(reading));
        QVERIFY(session.ShutDownTimer().isActive());
        QVERIFY(session.BlinkTimer().isActive());
        // After 50 ms a restarted timer would report more time remaining than this sample, which
        // the check after the second red poll would catch.
        QTest::qWait(50);
        const int remaining = session.ShutDownTimer().remainingTime();
        QVERIFY(window.Poll(reading)); // still red: the 180 s are not restarted
        QVERIFY(session.ShutDownTimer().remainingTime() <= remaining);

        // A return to state 1 must stop both timers and put the reading back in the tray hint.
        reading.code = 1;
        QVERIFY(window.Poll(reading));
        QVERIFY(!session.ShutDownTimer().isActive());
        QVERIFY(!session.BlinkTimer().isActive());
        QCOMPARE(window.Label("SystemStatPanel")->text(), QString("Normal"));
        QCOMPARE(window.form.Tray().Hint(), QString("Evaporator Temp: -40 °C"));
    }

    void evaporatorLimits()
    {
        Window window;
        Reading reading;
        // -100 tenths is -10.0 °C, exactly the warning limit, so sensor state 1; 0 tenths reaches
        // the shutdown limit of 0 and gives state 2, ALARM and a pending shutdown.
        reading.tenths[0] = -100;
        QVERIFY(window.Poll(reading));
        QLabel* panel = window.Label("SystemStatPanel");
        QLabel* state = window.Label("TempStat1");
        QCOMPARE(window.Sensor(0).state, 1);
        QCOMPARE(state->text(), QString("Warning"));
        QCOMPARE(TextColour(state), StatusColourOrange);
        QCOMPARE(panel->text(), QString("Warning"));
        QCOMPARE(window.Queue(), QStringList{"Temperature warning on Evaporator"});
        QVERIFY(!window.ShutdownPending());

        reading.tenths[0] = 0;
        QVERIFY(window.Poll(reading));
        QCOMPARE(state->text(), QString("ALARM"));
        QCOMPARE(panel->text(), QString("ALARM"));
        QCOMPARE(TextColour(panel), StatusColourRed);
        QVERIFY(window.Queue().contains("TEMPERATURE CRITICAL - SHUTTING DOWN"));
        QVERIFY(window.ShutdownPending());
    }

    void lowerSensorAndFahrenheit()
    {
        Window window;
        SettingsModel& settings = window.fixture.Settings();
        Reading reading;
        // Ambient is a lower sensor: 3.0 °C is under its warning limit of 5 (state 1), -1.0 °C
        // under its shutdown limit of 0 (state 2).
        reading.tenths[1] = 30;
        QVERIFY(window.Poll(reading));
        QCOMPARE(window.Sensor(1).state, 1);
        reading.tenths[1] = -10;
        QVERIFY(window.Poll(reading));
        QCOMPARE(window.Sensor(1).state, 2);

        // Limits held in Fahrenheit: 14 °F is compared as -10 °C. The unit is stored at
        // once; the next windows of this run start in Celsius again.
        const auto celsiusAgain = qScopeGuard([&settings] { settings.SetUseCelsius(true); });
        // The limits are then in °F: 14 °F is -10 °C and 32 °F is 0 °C, so -10.0 °C warns, and the
        // reading itself is shown converted as 14°F.
        settings.SetUseCelsius(false);
        settings.SetWarningLimit(0, 14);
        settings.SetShutdownLimit(0, 32);
        reading = Reading();
        reading.tenths[0] = -100;
        QVERIFY(window.Poll(reading));
        QCOMPARE(window.Sensor(0).state, 1);
        QCOMPARE(window.Label("Temp1")->text(), QString::fromLatin1("14\xB0"
                                                                    "F"));
    }

    // An idle unit's panel is overridden only by an evaporator warning; any sensor warning
    // overrides a normal state.
    void sensorsOverrideThePanel_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sensor");
        QTest::addColumn<QString>("panel");
        QTest::newRow("idle, evaporator warning") << 6 << 1 << "Warning";
        QTest::newRow("idle, sensor 3 warning") << 6 << 3 << "IDLE";
        QTest::newRow("normal, sensor 3 warning") << 1 << 3 << "Warning";
    }
    void sensorsOverrideThePanel()
    {
        QFETCH(int, code);
        QFETCH(int, sensor);
        QFETCH(QString, panel);
        Window window;
        Reading reading;
        reading.code = code;
        // Sensor 1 gets -10.0 °C and the others 55.0 °C, both warnings under the limits set above.
        reading.tenths[sensor - 1] = sensor == 1 ? -100 : 550;
        QVERIFY(window.Poll(reading));
        QCOMPARE(window.Label("SystemStatPanel")->text(), panel);
    }

    void firstAbnormalSensorWins()
    {
        Window window;
        Reading reading;
        // Sensor 2 comes before sensor 3, so the panel shows its warning even though sensor 3's
        // alarm queues the shutdown text; no shutdown timer starts.
        reading.tenths[1] = 30;  // sensor 2 warning (lower)
        reading.tenths[2] = 650; // sensor 3 alarm
        QVERIFY(window.Poll(reading));
        QLabel* panel = window.Label("SystemStatPanel");
        QCOMPARE(panel->text(), QString("Warning"));
        QCOMPARE(TextColour(panel), StatusColourOrange);
        QCOMPARE(window.Label("TempStat3")->text(), QString("ALARM"));
        QVERIFY(window.Queue().contains("TEMPERATURE CRITICAL - SHUTTING DOWN"));
        QVERIFY(!window.ShutdownPending());
        QCOMPARE(window.form.Tray().Hint(), QString("Warning"));
    }

    void fanRows()
    {
        Window window;
        Reading reading;
        QVERIFY(window.Poll(reading));
        QLabel* front = window.Label("FanRPM1");
        QLabel* frontState = window.Label("Fan1StatusLabel");
        QCOMPARE(front->text(), QString("1700 RPM"));
        QCOMPARE(frontState->text(), QString("Normal"));
        QCOMPARE(TextColour(frontState), StatusColourGreen);

        // 0 rpm reads as a stopped fan, a warning; 10000 rpm is not taken, so the rear label keeps
        // the 1700 of the previous poll.
        reading.front = 0;
        reading.rear = 10000;
        QVERIFY(window.Poll(reading));
        QCOMPARE(front->text(), QString("0 RPM"));
        QCOMPARE(frontState->text(), QString("Stopped"));
        QCOMPARE(TextColour(frontState), StatusColourOrange);           // a warning
        QCOMPARE(window.Label("FanRPM2")->text(), QString("1700 RPM")); // 10000 rpm: unread
    }

    void absentSensorIsHiddenAndLocked()
    {
        Window window;
        MainWindow& form = window.form;
        Reading reading;
        QVERIFY(window.Poll(reading));
        QLabel* harddisk = window.Label("ShowSensor4");
        QVERIFY(!harddisk->isHidden());
        QCOMPARE(harddisk->text(), QString("Harddisk"));
        QVERIFY(window.Label("ShowSensor5")->isHidden()); // "Optional"
        QVERIFY(!Find<LimitEdit>(form, "Sensor5Alm")->isEnabled());

        // -995 tenths marks the hard disk sensor absent: its row is hidden, its location shows N/A
        // and its controls are disabled.
        reading.tenths[3] = -995;
        QVERIFY(window.Poll(reading));
        auto* location = Find<QComboBox>(form, "SetupSensorComboBox4");
        QVERIFY(harddisk->isHidden());
        QVERIFY(window.Label("Temp4")->text().isEmpty());
        QCOMPARE(location->currentText(), QString("N/A"));
        QVERIFY(!location->isEnabled());
        QVERIFY(!Find<LimitEdit>(form, "Sensor4ShDn")->isEnabled());

        // Once a sensor is marked absent it stays hidden and locked even when readings return,
        // while sensor 3's controls stay usable.
        reading.tenths[3] = 300; // valid again: stays locked for the run
        QVERIFY(window.Poll(reading));
        QVERIFY(harddisk->isHidden());
        QVERIFY(!location->isEnabled());
        QVERIFY(Find<QComboBox>(form, "SetupSensorComboBox3")->isEnabled());
        QVERIFY(Find<LimitEdit>(form, "Sensor3Alm")->isEnabled());
    }

    void lastingWarningDoesNotFloodTheStatusBar()
    {
        Window window;
        Reading reading;
        reading.code = 84;
        reading.tenths[1] = 30;
        reading.tenths[2] = 550;
        // Ten polls with the same state and two sensor warnings queue each text once, three in
        // all.
        for (int i = 0; i < 10; ++i)
            QVERIFY(window.Poll(reading));
        QCOMPARE(
            window.Queue(),
            (QStringList{"CRITICAL TEMPERATURE -  System is critical in controlling the "
                         "temperature",
                         "Temperature warning on Ambient", "Temperature warning on Compressor"}));
        // The status tick moves the first text to the status bar; the next poll may queue it
        // again, leaving three texts with the shown one last.
        window.form.Session().OnStatusTick();
        QVERIFY(window.Poll(reading)); // the shown message may come again
        QCOMPARE(window.Queue().size(), 3);
        QCOMPARE(window.Queue().last(),
                 Find<QStatusBar>(window.form, "MainStatusBar")->currentMessage());
    }

    void nothingIsEvaluatedBeforeTheWindowIsShown()
    {
        // With the window unshown the poll is parsed but not evaluated: the panel keeps
        // "Initializing" while the sensor data is still updated, sensor 4 named N/A and the
        // evaporator at -40 whole degrees.
        Window window(/*show=*/false);
        Reading reading;
        reading.code = 84;
        reading.tenths[3] = -995;
        QVERIFY(window.Poll(reading));
        QCOMPARE(window.Label("SystemStatPanel")->text(), QString("Initializing"));
        QCOMPARE(window.Sensor(3).name, QString("N/A")); // the parser still marks it
        QCOMPARE(window.Sensor(0).temperature.load(), -40);
    }

    void trayAnimationStopsAtEveryEvaluation()
    {
        Window window;
        // Any evaluation, here of a quiet default reading, must stop the tray animation.
        window.form.Tray().SetAnimate(true);
        QVERIFY(window.Poll(Reading()));
        QVERIFY(!window.form.Tray().Animating());
    }
};

// QTEST_MAIN builds a full application, needed for the window's widgets.
QTEST_MAIN(TestStatusPresentation)
#include "tst_status_presentation.moc"
