// Temperature conversions, sensor classification, and what one evaluation decides from the
// state code and the sensors: the panel's text and status level, the status bar's texts and
// whether the warning action runs.
#include "status/Conversions.h"
#include "status/SensorClassification.h"
#include "status/StatusDecision.h"
#include "status/StatusEvaluation.h"

#include <QTest>

using namespace koldan;

// Only pure functions are checked here, so the runner is built with QTEST_APPLESS_MAIN and no
// application object; each _data slot feeds its rows to the slot of the same name without the
// suffix.
class TestConversions : public QObject {
    Q_OBJECT
private slots:
    void celsiusToFahrenheit_data()
    {
        QTest::addColumn<int>("celsius");
        QTest::addColumn<int>("fahrenheit");
        // The pairs show rounding to the nearest degree: -33 C is -27.4 F and gives -27, 1 C is
        // 33.8 F and gives 34, and 37 C is 98.6 F and gives 99. -40 is the one value that is equal
        // in both scales.
        for (auto [c, f] : {std::pair{-60, -76},
                            {-40, -40},
                            {-33, -27},
                            {-10, 14},
                            {0, 32},
                            {1, 34},
                            {33, 91},
                            {37, 99}})
            QTest::addRow("%d C", c) << c << f;
    }
    void celsiusToFahrenheit()
    {
        QFETCH(int, celsius);
        QFETCH(int, fahrenheit);
        QCOMPARE(CtoF(celsius), fahrenheit);
    }

    void fahrenheitToCelsius_data()
    {
        QTest::addColumn<int>("fahrenheit");
        QTest::addColumn<int>("celsius");
        // The conversion back also rounds to the nearest degree, so several readings give one
        // result: 33 F (0.56 C) and 34 F (1.11 C) both give 1, and -27 F (-32.8 C) gives -33.
        for (auto [f, c] : {std::pair{-76, -60},
                            {-27, -33},
                            {14, -10},
                            {32, 0},
                            {33, 1},
                            {34, 1},
                            {91, 33},
                            {-40, -40}})
            QTest::addRow("%d F", f) << f << c;
    }
    void fahrenheitToCelsius()
    {
        QFETCH(int, fahrenheit);
        QFETCH(int, celsius);
        QCOMPARE(FtoC(fahrenheit), celsius);
    }

    // Only a start in Celsius survives the round trip. Starting from 33 F would come back as 34 F,
    // because 33 F rounds to 1 C.
    void roundTripsKeepWholeDegrees()
    {
        for (int c : {-10, 0, 33})
            QCOMPARE(FtoC(CtoF(c)), c);
    }

    void temperatureText()
    {
        // The literal is split because \xB0C would be read as a single hex escape, since C is a
        // hex digit. The second case shows that the input is always in Celsius and false converts
        // it: -10 C shows as 14 F.
        QCOMPARE(TemperatureText(-40, true), QString::fromLatin1("-40\xB0"
                                                                 "C"));
        QCOMPARE(TemperatureText(-10, false), QString::fromLatin1("14\xB0"
                                                                  "F"));
    }

    void classify_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("higher");
        QTest::addColumn<int>("warning");
        QTest::addColumn<int>("shutdown");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<int>("state");
        // State 0 is normal, 1 is warning and 2 is shut-down. A reading equal to a limit already
        // counts, as the rows at -10 and 0 show. Sensors that are worse when lower mirror this: 3
        // is at or below the warning limit of 5, and -1 is below the shut-down limit of 0.
        QTest::newRow("higher below") << "Evaporator" << true << -10 << 0 << true << -11 << 0;
        QTest::newRow("higher at warning") << "Evaporator" << true << -10 << 0 << true << -10 << 1;
        QTest::newRow("higher at shut-down") << "Evaporator" << true << -10 << 0 << true << 0 << 2;
        QTest::newRow("lower above") << "Ambient" << false << 5 << 0 << true << 6 << 0;
        QTest::newRow("lower warning") << "Ambient" << false << 5 << 0 << true << 3 << 1;
        QTest::newRow("lower shut-down") << "Ambient" << false << 5 << 0 << true << -1 << 2;
        // The limits are in the shown unit and the reading is in Celsius. -10 C becomes 14 F,
        // which meets the warning limit of 14 F.
        QTest::newRow("fahrenheit 14 is -10")
            << "Evaporator" << true << 14 << 32 << false << -10 << 1;
        QTest::newRow("absent keeps state") << "N/A" << true << -10 << 0 << true << 50 << 7;
        QTest::newRow("optional keeps state") << "Optional" << true << -10 << 0 << true << 50 << 7;
    }
    void classify()
    {
        QFETCH(QString, name);
        QFETCH(bool, higher);
        QFETCH(int, warning);
        QFETCH(int, shutdown);
        QFETCH(bool, celsius);
        QFETCH(int, temperature);
        QFETCH(int, state);
        SensorRecord sensor;
        sensor.name = name;
        sensor.higher = higher;
        sensor.warningLimit = warning;
        sensor.shutdownLimit = shutdown;
        sensor.temperature = temperature;
        // The state is seeded with 7, outside 0 to 2. A row that expects 7 therefore proves that
        // ClassifySensor left the state alone, as it does for the names N/A and Optional.
        sensor.state = 7;
        ClassifySensor(sensor, celsius);
        QCOMPARE(sensor.state, state);
    }

    // Sensor states are given as five digits (0 normal, 1 warning, 2 alarm; "-": "N/A").
    void decidePanel_data()
    {
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<int>("codeLevel");
        QTest::addColumn<QString>("sensors");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        const int normal = int(StatusLevel::Normal);
        const int warning = int(StatusLevel::Warning);
        const int critical = int(StatusLevel::Critical);
        QTest::newRow("all normal") << "Normal" << normal << "00000"
                                    << "Normal" << normal;
        QTest::newRow("red code, sensors normal") << "TEMPERATURE FAILURE" << critical << "00000"
                                                  << "TEMPERATURE FAILURE" << critical;
        // A code whose own level is Warning keeps the panel even over a sensor 1 alarm, while a
        // Normal-level code gives way to the sensor.
        QTest::newRow("orange code kept over a sensor 1 alarm")
            << "CRITICAL TEMPERATURE" << warning << "20000"
            << "CRITICAL TEMPERATURE" << warning;
        QTest::newRow("sensor 1 warning replaces IDLE") << "IDLE" << normal << "10000"
                                                        << "Warning" << warning;
        // Unlike a warning on sensor 1, a warning on sensor 3 leaves the IDLE text and its Normal
        // level in place.
        QTest::newRow("sensor 3 warning keeps IDLE") << "IDLE" << normal << "00100"
                                                     << "IDLE" << normal;
        QTest::newRow("sensor 1 alarm under a green code") << "Normal" << normal << "20000"
                                                           << "ALARM" << critical;
        // The sensors are scanned in order, so the warning on sensor 2 is reported before the
        // alarm on sensor 3.
        QTest::newRow("first abnormal sensor wins") << "Normal" << normal << "01200"
                                                    << "Warning" << warning;
        // The dash marks sensor 2 as absent, and the alarm on sensor 4 is still found.
        QTest::newRow("absent sensor not taken") << "Normal" << normal << "0-020"
                                                 << "ALARM" << critical;
    }
    void decidePanel()
    {
        QFETCH(QString, codeText);
        QFETCH(int, codeLevel);
        QFETCH(QString, sensors);
        std::array<SensorInput, 5> inputs;
        for (int i = 0; i < 5; ++i)
            inputs[i] = {sensors[i] == '-' ? 0 : sensors[i].digitValue(), sensors[i] == '-'};
        const PanelDecision panel =
            DecidePanel({codeText, static_cast<StatusLevel>(codeLevel)}, inputs);
        QTEST(panel.text, "text");
        QTEST(int(panel.level), "level");
    }
    // The evaporator (warning at -10 C, shut-down at 0 C) and sensor 2, "Case" (50 C and
    // 70 C), both worse when higher; sensors 3 to 5 absent.
    void evaluateStatusAnswer_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("evaporator");
        QTest::addColumn<int>("caseTemperature");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<int>("shownCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("warn");
        const int normal = int(StatusLevel::Normal);
        const int warning = int(StatusLevel::Warning);
        const int critical = int(StatusLevel::Critical);
        // The columns are: the state code sent, the evaporator and case readings in Celsius, the
        // unit shown, the code expected back, the panel text and level, the status bar messages,
        // and whether the warning action runs.
        QTest::newRow("running, cold")
            << 1 << -40 << 30 << true << 1 << "Normal" << normal << QStringList() << false;
        // A code that the evaluation does not know is reported as 3, while the panel still reads
        // Normal.
        QTest::newRow("unknown code shown as 3")
            << 200 << -40 << 30 << true << 3 << "Normal" << normal << QStringList() << false;
        QTest::newRow("IDLE is told")
            << 6 << -40 << 30 << true << 6 << "IDLE" << normal << QStringList{"IDLE"} << false;
        QTest::newRow("orange code warns")
            << 81 << -40 << 30 << true << 81 << "RESTART DELAY" << warning
            << QStringList{"RESTART DELAY - Compressor must rest"} << true;
        QTest::newRow("red code") << 85 << -40 << 30 << true << 85 << "TEMPERATURE FAILURE"
                                  << critical
                                  << QStringList{"TEMPERATURE FAILURE - System could not "
                                                 "control the temperature"}
                                  << true;
        QTest::newRow("case warm: sensor 2 under a green code")
            << 1 << -40 << 55 << true << 1 << "Warning" << warning
            << QStringList{"Temperature warning on Case"} << true;
        // 5 C is past the evaporator's shut-down limit of 0 C, so the panel goes critical. Even
        // so, runWarningAction is false here, unlike for the red code 85.
        QTest::newRow("evaporator at its shut-down level")
            << 1 << 5 << 30 << true << 1 << "ALARM" << critical
            << QStringList{"TEMPERATURE CRITICAL - SHUTTING DOWN"} << false;
        // In Fahrenheit the case limits become 122 F and 158 F. The 55 C reading, compared as 131
        // F, still falls between them as a warning.
        QTest::newRow("limits held in Fahrenheit")
            << 1 << -40 << 55 << false << 1 << "Warning" << warning
            << QStringList{"Temperature warning on Case"} << true;
    }
    void evaluateStatusAnswer()
    {
        QFETCH(int, code);
        QFETCH(int, evaporator);
        QFETCH(int, caseTemperature);
        QFETCH(bool, celsius);
        SensorRecords sensors;
        const auto use = [&](int i, const QString& name, bool higher, int warningC, int shutdownC,
                             int temperature) {
            sensors[i].name = name;
            sensors[i].higher = higher;
            // Limits are held in the unit the user sees.
            sensors[i].warningLimit = celsius ? warningC : CtoF(warningC);
            sensors[i].shutdownLimit = celsius ? shutdownC : CtoF(shutdownC);
            sensors[i].temperature = temperature;
        };
        // The evaporator limits of -10 C and 0 C turn into 14 F and 32 F when Celsius is off; the
        // reading itself stays in Celsius.
        use(0, "Evaporator", true, -10, 0, evaporator);
        use(1, "Case", true, 50, 70, caseTemperature);
        // Naming sensors 3 to 5 N/A keeps them out of classification, so only the two sensors in
        // use can raise the level.
        for (int i = 2; i < 5; ++i)
            sensors[i].name = "N/A";
        // One call yields the shown code, the panel decision, the messages and the warning flag,
        // and each of them is checked against the row.
        const StatusEvaluation evaluation = EvaluateStatusAnswer(code, sensors, celsius);
        QTEST(evaluation.stateCode, "shownCode");
        QTEST(evaluation.panel.text, "text");
        QTEST(int(evaluation.panel.level), "level");
        QTEST(evaluation.messages, "messages");
        QTEST(evaluation.runWarningAction, "warn");
    }
};

// The test runner is built without an application object, which none of these slots creates
// either.
QTEST_APPLESS_MAIN(TestConversions)
#include "tst_conversions.moc"
