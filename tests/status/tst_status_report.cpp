// The status command's renderings of a snapshot: exit codes, the JSON object and its round
// trip, the text for a person and the Prometheus text format (checked by promtool when it is
// installed).
#include "status/StatusReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace koldan;

namespace {

// A fixed "now" with a +01:00 offset, so every age and timestamp below is computed from it and not
// from the clock; the JSON's last_answer keeps this offset.
const QDateTime kNow = QDateTime::fromString("2026-12-13T04:00:00.000+01:00", Qt::ISODateWithMs);

// A unit in normal operation with two sensors connected, answered a second ago.
StatusSnapshot Sample()
{
    // The other tests start from this snapshot and change only what their case needs.
    StatusSnapshot snapshot;
    snapshot.lastAnswer = kNow.addSecs(-1);
    snapshot.stale = false;
    snapshot.stateCode = 1;
    snapshot.stateText = "Normal";
    snapshot.level = StatusLevel::Normal;
    // Sensors three to five are unconnected, so the text and the Prometheus output must leave
    // their "N/A" names out.
    const char* names[] = {"Evaporator", "Ambient", "N/A", "N/A", "N/A"};
    for (int i = 0; i < 5; ++i) {
        SensorSnapshot& sensor = snapshot.sensors[i];
        sensor.number = i + 1;
        sensor.name = names[i];
        sensor.connected = i < 2;
        // Sensor 1 reads -40.5 °C, sensor 2 reads 23.1 °C, and the unconnected sensors carry -999.
        sensor.tenthsCelsius = i == 0 ? -405 : i == 1 ? 231 : -999;
        sensor.stateText = sensor.connected ? "Normal" : "";
        // Only sensor 1 warns when it gets higher, with warning limit -10. The others warn when
        // they get lower, with limit 5, so the JSON and Prometheus rows can tell "higher" from
        // "lower".
        sensor.higher = i == 0;
        sensor.warningLimit = i == 0 ? -10 : 5;
        sensor.shutdownLimit = 0;
    }
    // The front fan has a reading of 1700 rpm.
    snapshot.fans[0] = {1700, true, "Normal", StatusLevel::Normal};
    // The rear fan's second member is false, so its 12000 counts as no valid reading: it becomes a
    // null rpm in the JSON, "no reading" in the text, and no rpm sample for Prometheus.
    snapshot.fans[1] = {12000, false, "Normal", StatusLevel::Normal};
    snapshot.displayLine1 = "Quorvel";
    snapshot.displayLine2 = QString::fromUtf8("-40° 23° 2596MHz");
    snapshot.cpuSpeedMhz = 2596;
    snapshot.cpuLoadPercent = 12;
    return snapshot;
}

QJsonObject JsonOf(const StatusSnapshot& snapshot)
{
    // Parses the compact output back. A parse failure yields an empty object, so a broken
    // StatusJson shows up as failed value lookups and not as a crash.
    return QJsonDocument::fromJson(StatusJson(snapshot)).object();
}

} // namespace

class TestStatusReport : public QObject {
    Q_OBJECT
private slots:
    // Exit codes 0 to 3 follow the shown level: normal, warning, critical, unknown. A pending
    // shutdown forces 2 even when the panel is green or the snapshot is stale.
    void exitCodes_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("staleFlag");
        QTest::addColumn<int>("ageMs"); // -1: the unit never answered
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("levelShown");
        const int normal = int(StatusLevel::Normal);
        const int warning = int(StatusLevel::Warning);
        const int critical = int(StatusLevel::Critical);
        QTest::newRow("normal") << normal << false << 1000 << false << 0 << "normal";
        QTest::newRow("orange") << warning << false << 1000 << false << 1 << "warning";
        QTest::newRow("red") << critical << false << 1000 << false << 2 << "critical";
        QTest::newRow("shutdown pending under a green panel")
            << normal << false << 1000 << true << 2 << "normal";
        // 10000 ms old is still current, and 10001 ms is the first age that AgedSnapshot turns
        // into "unknown" with code 3.
        QTest::newRow("at the limit of two polls and a margin")
            << warning << false << 10000 << false << 1 << "warning";
        QTest::newRow("older than that") << warning << false << 10001 << false << 3 << "unknown";
        QTest::newRow("never answered") << normal << false << -1 << false << 3 << "unknown";
        // The stale flag alone makes the level unknown, even at age zero with a critical level.
        QTest::newRow("marked stale") << critical << true << 0 << false << 3 << "unknown";
        QTest::newRow("stale, shutdown still pending")
            << critical << true << 0 << true << 2 << "unknown";
        QTest::newRow("not yet evaluated")
            << int(StatusLevel::Unknown) << false << 0 << false << 3 << "unknown";
    }
    // Each row is aged against kNow first, because the exit code and the level name are read from
    // the aged copy and not from the raw snapshot.
    void exitCodes()
    {
        QFETCH(int, level);
        QFETCH(bool, staleFlag);
        QFETCH(int, ageMs);
        QFETCH(bool, pending);
        StatusSnapshot snapshot = Sample();
        snapshot.level = StatusLevel(level);
        snapshot.stale = staleFlag;
        // An age of -1 stands for an invalid QDateTime, meaning the unit never answered.
        snapshot.lastAnswer = ageMs < 0 ? QDateTime() : kNow.addMSecs(-ageMs);
        snapshot.shutdownPending = pending;
        const StatusSnapshot aged = AgedSnapshot(snapshot, kNow);
        QTEST(StatusExitCode(aged), "exitCode");
        QTEST(LevelName(aged.level), "levelShown");
        // The JSON's exit_code and stale fields must agree with the C++ functions, so a consumer
        // reading only the JSON sees the same outcome.
        QCOMPARE(JsonOf(aged).value("exit_code").toInt(), StatusExitCode(aged));
        QCOMPARE(JsonOf(aged).value("stale").toBool(), aged.stale);
    }

    // Readings at the unit's precision in Celsius and, exactly, in the user's unit.
    void jsonTemperatures_data()
    {
        QTest::addColumn<int>("tenths");
        QTest::addColumn<bool>("useCelsius");
        QTest::addColumn<QByteArray>("celsius");
        QTest::addColumn<QByteArray>("temperature");
        // Worked Fahrenheit values: -40.5 × 9/5 + 32 = -40.9, 23.1 × 9/5 + 32 = 73.58 (kept to
        // hundredths), and 0 gives 32.
        QTest::newRow("below zero, Celsius")
            << -405 << true << QByteArray("-40.5") << QByteArray("-40.5");
        QTest::newRow("below zero, Fahrenheit")
            << -405 << false << QByteArray("-40.5") << QByteArray("-40.9");
        // 23.1 has no exact binary double, so the expected text "23.1" checks that the shortest
        // decimal is written, not a long expansion.
        QTest::newRow("a tenth that binary cannot hold")
            << 231 << true << QByteArray("23.1") << QByteArray("23.1");
        QTest::newRow("hundredths of a Fahrenheit degree")
            << 231 << false << QByteArray("23.1") << QByteArray("73.58");
        QTest::newRow("zero") << 0 << false << QByteArray("0") << QByteArray("32");
        // -1 tenth must print as "-0.1", so the sign survives when the whole-degree part is zero.
        QTest::newRow("minus a tenth") << -1 << true << QByteArray("-0.1") << QByteArray("-0.1");
    }
    void jsonTemperatures()
    {
        QFETCH(int, tenths);
        QFETCH(bool, useCelsius);
        QFETCH(QByteArray, celsius);
        QFETCH(QByteArray, temperature);
        StatusSnapshot snapshot = Sample();
        snapshot.useCelsius = useCelsius;
        snapshot.sensors[1].tenthsCelsius = tenths;
        const QByteArray json = StatusJson(snapshot);
        // The match is on bytes, so it fixes both the key order and the number text. A change in
        // the order of keys or in number formatting breaks this check even when the JSON values
        // are equal.
        QVERIFY2(json.contains("\"celsius\":" + celsius +
                               ",\"connected\":true,\"level\":"
                               "\"normal\",\"limits\":\"lower\""),
                 json);
        // temperature is the reading in the user's unit. The following warning_limit 5 pins the
        // match to sensor 2.
        QVERIFY2(json.contains("\"temperature\":" + temperature + ",\"warning_limit\":5"), json);
        QCOMPARE(JsonOf(snapshot).value("temperature_unit").toString(), useCelsius ? "C" : "F");

        // What the status command reads back is what the running copy sent.
        const std::optional<StatusSnapshot> back = StatusFromJson(json);
        QVERIFY(back);
        QCOMPARE(back->sensors[1].tenthsCelsius, tenths);
        // The round trip must reproduce the same bytes, so no value may be lost or reformatted on
        // the way back.
        QCOMPARE(StatusJson(*back), json);
    }

    // The snapshot gets a pending shutdown with 42 s left, so the shutdown object carries values.
    void jsonKeys()
    {
        StatusSnapshot snapshot = Sample();
        snapshot.shutdownPending = true;
        snapshot.shutdownSecondsLeft = 42;
        const QJsonObject json = JsonOf(snapshot);
        QCOMPARE(json.value("format").toInt(), 1);
        // Last answer is one second before kNow, written in the same +01:00 offset with
        // milliseconds.
        QCOMPARE(json.value("last_answer").toString(), "2026-12-13T03:59:59.000+01:00");
        QCOMPARE(json.value("last_answer_unix").toInteger(), kNow.toSecsSinceEpoch() - 1);
        QCOMPARE(json.value("state").toObject().value("code").toInt(), 1);
        const QJsonArray sensors = json.value("sensors").toArray();
        QCOMPARE(sensors.size(), 5);
        QCOMPARE(sensors[0].toObject().value("limits").toString(), "higher");
        QCOMPARE(sensors[0].toObject().value("warning_limit").toInt(), -10);
        // An unconnected sensor's celsius is JSON null, not its -999 placeholder.
        QVERIFY(sensors[4].toObject().value("celsius").isNull());
        const QJsonArray fans = json.value("fans").toArray();
        QCOMPARE(fans[0].toObject().value("rpm").toInt(), 1700);
        // Fan index 0 is reported as position "front" and index 1 as "rear".
        QCOMPARE(fans[0].toObject().value("position").toString(), "front");
        QVERIFY(fans[1].toObject().value("rpm").isNull()); // no valid reading
        QCOMPARE(json.value("display").toObject().value("line2").toString(),
                 QString::fromUtf8("-40° 23° 2596MHz"));
        QCOMPARE(json.value("shutdown").toObject().value("seconds_left").toInt(), 42);
        QCOMPARE(json.value("cpu").toObject().value("mhz").toInt(), 2596);

        // Writing, reading back and writing again gives identical bytes.
        QCOMPARE(StatusJson(*StatusFromJson(StatusJson(snapshot))), StatusJson(snapshot));
        // Each of these must be rejected: text that is not JSON, an object without a format, an
        // unsupported format 2, and an array instead of an object.
        for (const QByteArray& bad : {QByteArray("error: starting up"), QByteArray("{}"),
                                      QByteArray("{\"format\":2}"), QByteArray("[1,2]")})
            QVERIFY2(!StatusFromJson(bad), bad);
    }

    void textForAPerson()
    {
        StatusSnapshot snapshot = Sample();
        // The snapshot is put into a warning with a pending shutdown, so the state, sensor and
        // shutdown lines all carry non-default text.
        snapshot.sensors[0].stateText = "Warning";
        snapshot.level = StatusLevel::Warning;
        snapshot.stateText = "Warning";
        snapshot.shutdownPending = true;
        snapshot.shutdownSecondsLeft = 42;
        QString text = StatusText(snapshot, kNow);
        for (const QString& expected :
             {QString("State: Warning (warning)"),
              QString("Last answer from the unit: 2026-12-13 03:59:59, 1 s ago\n"),
              QString::fromUtf8("  1 Evaporator: -40.5 °C, Warning (Higher: warning at -10 °C, "
                                "shutdown at 0 °C)"),
              QString::fromUtf8("  2 Ambient: 23.1 °C, Normal (Lower: warning at 5 °C"),
              QString("Front fan: 1700 rpm, Normal"), QString("Rear fan: no reading, Normal"),
              QString::fromUtf8("Display: \"Quorvel\" / \"-40° 23° 2596MHz\""),
              QString("Shutdown: pending, 42 s left")})
            QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(!text.contains("N/A")); // sensors not connected are left out
        // A name containing "%6" must come out literally, not as a substitution marker.
        snapshot.sensors[1].name = "Case %6";
        QVERIFY(StatusText(snapshot, kNow).contains("  2 Case %6: 23.1 "));
        // `text` is still the output from before the rename. A snapshot answered one second ago
        // must show no stale remark.
        QVERIFY(!text.contains("stale"));

        // The limit 14 is held in the user's unit, so in Fahrenheit it prints as "14 °F" without
        // conversion.
        snapshot.useCelsius = false;
        snapshot.sensors[0].warningLimit = 14;
        // With no answer ever, AgedSnapshot makes the snapshot stale. The reading then prints as
        // "--, --", while the limits are still shown.
        snapshot.lastAnswer = QDateTime();
        snapshot = AgedSnapshot(snapshot, kNow);
        text = StatusText(snapshot, kNow);
        QVERIFY2(
            text.contains(QString::fromUtf8("  1 Evaporator: --, -- (Higher: warning at 14 °F")),
            qPrintable(text));
        QVERIFY2(text.contains("Last answer from the unit: none yet (stale: the unit has not "
                               "answered yet)"),
                 qPrintable(text));
        // The unit's last state text stays visible, but the level in brackets becomes "unknown"
        // once the snapshot is stale.
        QVERIFY(text.contains("State: Warning (unknown)"));
    }

    // What each format exports in each condition, and the exit code: a reading is exported
    // only while it is current, and the levels never contradict one another.
    void conditions_data()
    {
        // The condition names select a branch in conditions(). Any other name, such as "normal",
        // leaves the sample untouched.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("textHas");
        QTest::addColumn<QStringList>("promHas");
        QTest::addColumn<bool>("readings"); // temperatures, fans, sensor levels exported
        const QString evaporator = QString::fromUtf8("  1 Evaporator: -40.5 °C, ");
        const QString noReading = "  1 Evaporator: --, --";
        QTest::newRow("normal") << "normal" << 0 << "normal"
                                << QStringList{evaporator + "Normal", "Front fan: 1700 rpm"}
                                << QStringList{"koldan_up 1", "koldan_status 0",
                                               "koldan_fan_ok{fan=\"front\"} 1"}
                                << true;
        QTest::newRow("warning")
            << "warning" << 1 << "warning" << QStringList{evaporator + "Warning"}
            << QStringList{"koldan_status 1",
                           "koldan_sensor_level{sensor=\"1\",name=\"Evaporator\"} 1"}
            << true;
        QTest::newRow("critical, shutdown pending")
            << "pending" << 2 << "critical"
            << QStringList{evaporator + "ALARM", "Shutdown: pending, 42 s left"}
            << QStringList{"koldan_status 2", "koldan_shutdown_pending 1",
                           "koldan_sensor_level{sensor=\"1\",name=\"Evaporator\"} 2"}
            << true;
        // The silent case answered 12 s before kNow, past the 10000 ms limit. Its timestamp
        // 1797130788 is 11 below the 1797130799 of a snapshot answered 1 s before kNow.
        QTest::newRow("silent past the stale time")
            << "silent" << 3 << "unknown"
            << QStringList{noReading, "Front fan: --, --", "(stale: the unit is not answering)",
                           "12 s ago"}
            << QStringList{"koldan_up 0", "koldan_status 3",
                           "koldan_last_answer_timestamp_seconds 1797130788"}
            << false;
        QTest::newRow("no unit") << "no unit" << 3 << "unknown"
                                 << QStringList{noReading, "none yet (stale: no unit is connected)"}
                                 << QStringList{"koldan_up 0", "koldan_status 3"} << false;
        // A stopped fan under a "Normal" state text raises the level to warning, and the text
        // shows both: "Normal (warning)".
        QTest::newRow("stopped fan under a normal state")
            << "stopped fan" << 1 << "warning"
            << QStringList{"State: Normal (warning)", "Front fan: 0 rpm, Stopped"}
            << QStringList{"koldan_up 1", "koldan_status 1", "koldan_fan_rpm{fan=\"front\"} 0",
                           "koldan_fan_ok{fan=\"front\"} 0"}
            << true;
    }
    void conditions()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, textHas);
        QFETCH(QStringList, promHas);
        QFETCH(bool, readings);
        StatusSnapshot snapshot = Sample();
        // The "pending" case is critical with a 42 s shutdown. The "warning" case sets the same
        // fields with milder values.
        if (condition == "warning" || condition == "pending") {
            const bool alarm = condition == "pending";
            snapshot.level = alarm ? StatusLevel::Critical : StatusLevel::Warning;
            snapshot.stateText = alarm ? "TEMPERATURE CRITICAL" : "Warning";
            snapshot.sensors[0].level = snapshot.level;
            snapshot.sensors[0].stateText = alarm ? "ALARM" : "Warning";
            snapshot.shutdownPending = alarm;
            snapshot.shutdownSecondsLeft = alarm ? 42 : 0;
        } else if (condition == "silent") {
            snapshot.lastAnswer = kNow.addSecs(-12);
            snapshot.link = UnitLink::Silent;
            snapshot.stateText = "No answer from the unit";
            // The level is set to warning here, but the expected outcome is still unknown with
            // code 3, because the 12 s age makes the snapshot stale.
            snapshot.level = StatusLevel::Warning;
        } else if (condition == "no unit") {
            snapshot.lastAnswer = QDateTime();
            snapshot.link = UnitLink::Unplugged;
            // Unplugged with no answer and an explicit stale flag gives "no unit is connected" in
            // the text.
            snapshot.stale = true;
        } else if (condition == "stopped fan") {
            // As the session reports it: the stopped fan a warning, and so the whole.
            snapshot.fans[0] = {0, true, "Stopped", StatusLevel::Warning};
            snapshot.level = StatusLevel::Warning;
        }
        // What the running copy sends and the status command reads back.
        const StatusSnapshot sent = AgedSnapshot(snapshot, kNow);
        const QByteArray json = StatusJson(sent);
        const std::optional<StatusSnapshot> read = StatusFromJson(json);
        QVERIFY(read);
        QTEST(StatusExitCode(*read), "exitCode");

        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QTEST(object.value("level").toString(), "level");
        // Readings are exported exactly when the snapshot is not stale.
        QCOMPARE(object.value("stale").toBool(), !readings);
        QCOMPARE(object.value("last_answer").isNull(), !snapshot.lastAnswer.isValid());
        const QJsonObject evaporator = object.value("sensors").toArray()[0].toObject();
        const QJsonObject front = object.value("fans").toArray()[0].toObject();
        QCOMPARE(!evaporator.value("celsius").isNull(), readings);
        QCOMPARE(!evaporator.value("temperature").isNull(), readings);
        QCOMPARE(!front.value("rpm").isNull(), readings);
        // The unit's state code is also withheld while stale, as a reading.
        QCOMPARE(!object.value("state").toObject().value("code").isNull(), readings);
        // When stale, sensor and fan levels fall back to "unknown", so no stale level contradicts
        // the overall one.
        if (!readings) {
            QCOMPARE(evaporator.value("level").toString(), "unknown");
            QCOMPARE(front.value("level").toString(), "unknown");
        }
        if (condition == "stopped fan")
            QCOMPARE(front.value("level").toString(), "warning");

        const QString text = StatusText(*read, kNow);
        for (const QString& expected : textHas)
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n\n" + text));
        // "-40.5" appears in the text only while readings are current.
        QCOMPARE(text.contains("-40.5"), readings);

        const QByteArray prom = StatusPrometheus(*read);
        // Lines are compared whole, so "koldan_status 1" cannot match a longer line by prefix.
        const QStringList lines = QString::fromUtf8(prom).split('\n', Qt::SkipEmptyParts);
        for (const QString& expected : promHas)
            QVERIFY2(lines.contains(expected), qPrintable(expected + "\n\n" + prom));
        // For each reading family, at least one line must start with it when readings are
        // exported, and none may when they are not.
        for (const char* reading : {"koldan_temperature_celsius{", "koldan_sensor_level{",
                                    "koldan_fan_rpm{", "koldan_fan_ok{", "koldan_state_code "})
            QVERIFY2(!lines.filter(QRegularExpression(QString("^") +
                                                      QRegularExpression::escape(reading)))
                             .isEmpty() == readings,
                     reading);
    }

    void prometheus_data()
    {
        QTest::addColumn<bool>("useCelsius");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("samples");
        // 1797130799 is the Unix second one second before kNow, as in the last_answer_unix check.
        QTest::newRow("normal, Celsius")
            << true << true << "Ambient"
            << QStringList{"koldan_up 1",
                           "koldan_status 0",
                           "koldan_state_code 1",
                           "koldan_last_answer_timestamp_seconds 1797130799",
                           "koldan_temperature_celsius{sensor=\"1\",name=\"Evaporator\"} -40.5",
                           "koldan_temperature_celsius{sensor=\"2\",name=\"Ambient\"} 23.1",
                           "koldan_sensor_warning_limit_celsius{sensor=\"1\",name=\"Evaporator\"} "
                           "-10",
                           "koldan_sensor_limits_higher{sensor=\"2\",name=\"Ambient\"} 0",
                           "koldan_fan_rpm{fan=\"front\"} 1700",
                           "koldan_fan_ok{fan=\"rear\"} 1",
                           "koldan_shutdown_pending 0"};
        // Names as the user typed them are escaped; limits held in Fahrenheit are converted.
        QTest::newRow("never answered, Fahrenheit, a name with quotes")
            << false << false << "Case \"top\" \\ left"
            << QStringList{"koldan_up 0", "koldan_status 3",
                           "koldan_sensor_warning_limit_celsius{sensor=\"2\",name=\"Case "
                           "\\\"top\\\" \\\\ left\"} -15",
                           "koldan_sensor_shutdown_limit_celsius{sensor=\"1\",name=\"Evaporator\"}"
                           " -17.77777777777778"};
    }
    void prometheus()
    {
        QFETCH(bool, useCelsius);
        QFETCH(bool, answered);
        QFETCH(QString, name);
        QFETCH(QStringList, samples);
        StatusSnapshot snapshot = Sample();
        snapshot.useCelsius = useCelsius;
        snapshot.sensors[1].name = name;
        if (!answered)
            snapshot.lastAnswer = QDateTime();
        snapshot = AgedSnapshot(snapshot, kNow);
        const QByteArray text = StatusPrometheus(snapshot);
        const QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
        for (const QString& sample : samples)
            QVERIFY2(lines.contains(sample), qPrintable(sample + "\n\n" + text));
        // A timestamp sample is written only when there was an answer.
        QCOMPARE(text.contains("koldan_last_answer_timestamp_seconds"), answered);
        QVERIFY(!text.contains("N/A"));
        QVERIFY(!text.contains("rpm{fan=\"rear\"}")); // no valid reading, no sample

        // The exposition format: help and type before each family's samples, a number each.
        const QRegularExpression sampleLine(
            R"(^(koldan_[a-z_]+)(\{[a-z]+="([^"\\\n]|\\[\\"n])*"(,[a-z]+="([^"\\\n]|\\[\\"n])*")*\})? -?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?$)");
        // Records family names in the order of their TYPE lines. Each sample must belong to the
        // most recent one, so all samples of a family follow its TYPE line.
        QStringList typed;
        for (const QString& line : lines) {
            if (line.startsWith("# HELP "))
                continue;
            if (line.startsWith("# TYPE ")) {
                QVERIFY2(line.endsWith(" gauge"), qPrintable(line));
                // The third space-separated field of "# TYPE name gauge" is the family name.
                typed << line.section(' ', 2, 2);
                continue;
            }
            const QRegularExpressionMatch match = sampleLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            QCOMPARE(match.captured(1), typed.last());
        }
        // No family may be typed twice, which means its samples are not split into separate
        // groups.
        QCOMPARE(typed.removeDuplicates(), 0);

        const QString promtool = QStandardPaths::findExecutable("promtool");
        // Without promtool the test is skipped after the checks above have already passed.
        if (promtool.isEmpty())
            QSKIP("promtool is not installed: the format was checked above");
        QProcess check;
        // "check metrics" reads the exposition text from standard input, so the write channel must
        // be closed before waiting.
        check.start(promtool, {"check", "metrics"});
        check.write(text);
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        // On failure, promtool's own output becomes the failure message.
        QVERIFY2(check.exitCode() == 0,
                 check.readAllStandardOutput() + check.readAllStandardError());
    }
};

QTEST_MAIN(TestStatusReport)
#include "tst_status_report.moc"
