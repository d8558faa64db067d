/*
 * Turns a status snapshot into plain text, one JSON object or Prometheus text, and reads the JSON
 * back into a snapshot. AgedSnapshot first marks an old or never-made reading stale and clears it.
 * StatusExitCode then ranks the snapshot, and both the JSON and the Prometheus output carry that
 * rank. When the snapshot is stale, each output blanks or leaves out what the unit read, yet keeps
 * what the user set, such as names and limits. Temperatures stay in tenths of a degree Celsius
 * until written out; for Fahrenheit they pass through exact integer hundredths.
 */
#include "status/StatusReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace koldan {

namespace {

// StatusFromJson refuses any object whose format differs, including one without the key, whose
// value reads as 0.
constexpr int kJsonFormat = 1;
// Indexed by the fan's position in StatusSnapshot::fans, front first.
const char* const kFanPositions[] = {"front", "rear"};
// Indexed by the UnitLink value cast to int, so the order must follow the enum's: Answering,
// Silent, Unplugged. StatusFromJson maps a name back by the same index.
const char* const kLinkNames[] = {"answering", "silent", "unplugged"};

// The inverse of LevelName, found by trying each of the four levels. Any other text, an empty one
// included, gives nothing. StatusFromJson rejects that at the top level and replaces it with
// Normal for sensors and fans.
std::optional<StatusLevel> LevelOfName(const QString& name)
{
    for (StatusLevel level :
         {StatusLevel::Unknown, StatusLevel::Normal, StatusLevel::Warning, StatusLevel::Critical}) {
        if (LevelName(level) == name)
            return level;
    }
    return std::nullopt;
}

// A reading in tenths of a degree Celsius as hundredths of a degree Fahrenheit: exact, as
// 0.1 °C is 0.18 °F.
int HundredthsFahrenheit(int tenthsCelsius)
{
    // Example: 25.5 °C is 255 tenths, and 255 * 18 + 3200 = 7790, that is 77.90 °F.
    return tenthsCelsius * 18 + 3200;
}

// Whole units of `scale` rounded half away from zero.
int RoundedDivision(int value, int scale)
{
    // Adding half the scale before the integer division rounds the half upward, and the negative
    // branch mirrors it. So 15 over 10 gives 2 and -15 gives -2, where plain division would
    // truncate both toward zero.
    return value >= 0 ? (value + scale / 2) / scale : -((-value + scale / 2) / scale);
}

// A fixed-point value as text: decimals 2 means hundredths, and any other count means tenths. The
// sign is written apart from the whole part because -5 tenths has whole part 0 and would lose it;
// this way it gives "-0.5". The fraction is zero-padded to the width of decimals, so 7 hundredths
// reads ".07".
QString Decimal(int value, int decimals)
{
    const int scale = decimals == 2 ? 100 : 10;
    const int whole = std::abs(value) / scale;
    const int fraction = std::abs(value) % scale;
    return QStringLiteral("%1%2.%3")
        .arg(value < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(fraction, decimals, 10, QLatin1Char('0'));
}

// The reading in the user's unit, at the unit's full precision.
double UserTemperature(int tenthsCelsius, bool useCelsius)
{
    // The JSON temperature: Celsius from the tenths, Fahrenheit from the exact hundredths. So 253
    // tenths give 25.3 or 77.54.
    return useCelsius ? tenthsCelsius / 10.0 : HundredthsFahrenheit(tenthsCelsius) / 100.0;
}

QString UnitSign(bool useCelsius)
{
    return useCelsius ? QStringLiteral("°C") : QStringLiteral("°F");
}

// One decimal in the user's unit, as a person reads it.
QString UserTemperatureText(int tenthsCelsius, bool useCelsius)
{
    // Fahrenheit hundredths are rounded to tenths here. 253 tenths of °C give 7754 hundredths,
    // then 775 tenths and the text "77.5 °F", while the JSON carries 77.54.
    const int tenths =
        useCelsius ? tenthsCelsius : RoundedDivision(HundredthsFahrenheit(tenthsCelsius), 10);
    return Decimal(tenths, 1) + QLatin1Char(' ') + UnitSign(useCelsius);
}

// The limits are written as stored, in the user's unit, in every case. "celsius" (degrees from the
// tenths) and "temperature" (the user's unit) are null for a disconnected sensor and for every
// sensor of a stale snapshot.
QJsonObject SensorJson(const SensorSnapshot& sensor, bool useCelsius, bool stale)
{
    QJsonObject object{
        {"number", sensor.number},
        {"name", sensor.name},
        {"connected", sensor.connected},
        {"state", sensor.stateText},
        {"level", LevelName(sensor.level)},
        {"limits", sensor.higher ? "higher" : "lower"},
        {"warning_limit", sensor.warningLimit},
        {"shutdown_limit", sensor.shutdownLimit},
    };
    if (sensor.connected && !stale) {
        object.insert("celsius", sensor.tenthsCelsius / 10.0);
        object.insert("temperature", UserTemperature(sensor.tenthsCelsius, useCelsius));
    } else {
        object.insert("celsius", QJsonValue::Null);
        object.insert("temperature", QJsonValue::Null);
    }
    return object;
}

// A time whose text names its offset from UTC.
QDateTime WithOffset(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc());
}

// Integer-valued JSON numbers come back as doubles.
int IntOf(const QJsonValue& value)
{
    // A null or missing value, as written for an unreadable fan's rpm, reads as 0.
    return qRound(value.toDouble());
}

} // namespace

// Staleness is only ever added here: a snapshot already marked stale stays stale however recent
// its last answer. Example: an answer 12000 ms before now, with the default limit of 10000, marks
// the snapshot stale. An answer timed after now gives a negative age and does not. The snapshot is
// taken by value, so the caller's copy keeps its readings.
StatusSnapshot AgedSnapshot(StatusSnapshot snapshot, const QDateTime& now, qint64 staleAfterMs)
{
    if (!snapshot.lastAnswer.isValid() || snapshot.lastAnswer.msecsTo(now) > staleAfterMs)
        snapshot.stale = true;
    if (snapshot.stale)
        ForgetReadings(snapshot);
    return snapshot;
}

int StatusExitCode(const StatusSnapshot& snapshot)
{
    // A pending shutdown powers the computer off whatever the unit says now.
    if (snapshot.shutdownPending)
        return 2;
    // Stale is tested before the level. After AgedSnapshot the level is Unknown anyway, but a
    // snapshot marked stale without ForgetReadings still gives 3.
    if (snapshot.stale)
        return 3;
    switch (snapshot.level) {
    case StatusLevel::Normal:
        return 0;
    case StatusLevel::Warning:
        return 1;
    case StatusLevel::Critical:
        return 2;
    case StatusLevel::Unknown:
        break;
    }
    // Reached by Unknown and by any value outside the four enumerators.
    return 3;
}

QByteArray StatusJson(const StatusSnapshot& snapshot)
{
    QJsonArray sensors;
    for (const SensorSnapshot& sensor : snapshot.sensors)
        sensors.append(SensorJson(sensor, snapshot.useCelsius, snapshot.stale));
    QJsonArray fans;
    // rpm is null when the fan has no valid reading or the snapshot is stale. readable, status and
    // level are written as held, which after ForgetReadings are false, "--" and unknown.
    for (int f = 0; f < 2; ++f) {
        const FanSnapshot& fan = snapshot.fans[f];
        fans.append(QJsonObject{
            {"position", kFanPositions[f]},
            {"rpm",
             fan.readable && !snapshot.stale ? QJsonValue(fan.rpm) : QJsonValue(QJsonValue::Null)},
            {"readable", fan.readable},
            {"status", fan.statusText},
            {"level", LevelName(fan.level)},
        });
    }
    // An invalid lastAnswer means the unit never answered, and both time keys are then null.
    // StatusFromJson reads only last_answer back, turning its null into an invalid time again.
    const bool answered = snapshot.lastAnswer.isValid();
    // The state code is null while the snapshot is stale, but the state text is written as held.
    const QJsonObject object{
        {"format", kJsonFormat},
        {"level", LevelName(snapshot.level)},
        {"exit_code", StatusExitCode(snapshot)},
        {"stale", snapshot.stale},
        {"unit", kLinkNames[static_cast<int>(snapshot.link)]},
        {"last_answer",
         answered ? QJsonValue(WithOffset(snapshot.lastAnswer).toString(Qt::ISODateWithMs))
                  : QJsonValue(QJsonValue::Null)},
        {"last_answer_unix",
         answered ? QJsonValue(snapshot.lastAnswer.toSecsSinceEpoch()) : QJsonValue::Null},
        {"state", QJsonObject{{"code", snapshot.stale ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(snapshot.stateCode)},
                              {"text", snapshot.stateText}}},
        {"temperature_unit", snapshot.useCelsius ? "C" : "F"},
        {"sensors", sensors},
        {"fans", fans},
        {"display",
         QJsonObject{{"line1", snapshot.displayLine1}, {"line2", snapshot.displayLine2}}},
        {"shutdown", QJsonObject{{"pending", snapshot.shutdownPending},
                                 {"seconds_left", snapshot.shutdownSecondsLeft}}},
        {"cpu",
         QJsonObject{{"mhz", snapshot.cpuSpeedMhz}, {"load_percent", snapshot.cpuLoadPercent}}},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StatusSnapshot> StatusFromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // object() of a document that is not an object is an empty object. The checks after it still
    // reject such a document.
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        object.value("format").toInt() != kJsonFormat)
        return std::nullopt;
    const QJsonArray sensors = object.value("sensors").toArray();
    const QJsonArray fans = object.value("fans").toArray();
    const std::optional<StatusLevel> level = LevelOfName(object.value("level").toString());
    // Exactly five sensors and two fans are required, because the loops below index them by fixed
    // counts. An unrecognised top-level level name also rejects the text.
    if (sensors.size() != 5 || fans.size() != 2 || !level)
        return std::nullopt;

    StatusSnapshot snapshot;
    snapshot.level = *level;
    // A missing stale key counts as stale, so an incomplete object is never taken as current.
    snapshot.stale = object.value("stale").toBool(true);
    // An unknown or missing link name leaves the default, Answering.
    for (int link = 0; link < 3; ++link)
        if (object.value("unit").toString() == QLatin1String(kLinkNames[link]))
            snapshot.link = static_cast<UnitLink>(link);
    // A null last_answer gives an empty string, and so an invalid time, which means never
    // answered.
    snapshot.lastAnswer =
        QDateTime::fromString(object.value("last_answer").toString(), Qt::ISODateWithMs);
    const QJsonObject state = object.value("state").toObject();
    // A null code, as written for a stale snapshot, reads back as 0, the same value ForgetReadings
    // sets.
    snapshot.stateCode = state.value("code").toInt();
    snapshot.stateText = state.value("text").toString();
    // Any text but "F", a missing key included, selects Celsius.
    snapshot.useCelsius = object.value("temperature_unit").toString() != QLatin1String("F");
    for (int i = 0; i < 5; ++i) {
        const QJsonObject from = sensors[i].toObject();
        SensorSnapshot& sensor = snapshot.sensors[i];
        sensor.number = from.value("number").toInt();
        sensor.name = from.value("name").toString();
        sensor.connected = from.value("connected").toBool();
        // qRound absorbs the error of scaling a decimal double, since 25.5 * 10 need not come out
        // exactly 255. The whole degrees then follow from the tenths, half away from zero: 255
        // gives 26 and -25 gives -3. A null celsius gives 0.
        sensor.tenthsCelsius = qRound(from.value("celsius").toDouble() * 10);
        sensor.celsius = RoundedDivision(sensor.tenthsCelsius, 10);
        sensor.stateText = from.value("state").toString();
        // An unrecognised level name becomes Normal instead of rejecting the object; "unknown"
        // itself maps back to Unknown.
        sensor.level = LevelOfName(from.value("level").toString()).value_or(StatusLevel::Normal);
        sensor.higher = from.value("limits").toString() == QLatin1String("higher");
        sensor.warningLimit = from.value("warning_limit").toInt();
        sensor.shutdownLimit = from.value("shutdown_limit").toInt();
    }
    for (int f = 0; f < 2; ++f) {
        const QJsonObject from = fans[f].toObject();
        FanSnapshot& fan = snapshot.fans[f];
        // A missing readable key gives false, unlike FanSnapshot's default of true.
        fan.readable = from.value("readable").toBool();
        fan.rpm = IntOf(from.value("rpm"));
        fan.statusText = from.value("status").toString();
        fan.level = LevelOfName(from.value("level").toString()).value_or(StatusLevel::Normal);
    }
    const QJsonObject display = object.value("display").toObject();
    snapshot.displayLine1 = display.value("line1").toString();
    snapshot.displayLine2 = display.value("line2").toString();
    const QJsonObject shutdown = object.value("shutdown").toObject();
    snapshot.shutdownPending = shutdown.value("pending").toBool();
    snapshot.shutdownSecondsLeft = shutdown.value("seconds_left").toInt();
    const QJsonObject cpu = object.value("cpu").toObject();
    snapshot.cpuSpeedMhz = cpu.value("mhz").toInt();
    snapshot.cpuLoadPercent = cpu.value("load_percent").toInt();
    return snapshot;
}

namespace {

const QString kNoReading = QStringLiteral("--");

// Why a stale snapshot holds no reading.
QString StaleReason(const StatusSnapshot& snapshot)
{
    // The link explains staleness first. Only while the unit is answering does the reason come
    // from the time of its last answer.
    switch (snapshot.link) {
    case UnitLink::Unplugged:
        return QStringLiteral("no unit is connected");
    case UnitLink::Silent:
        return QStringLiteral("the unit is not answering");
    case UnitLink::Answering:
        break;
    }
    if (!snapshot.lastAnswer.isValid())
        return QStringLiteral("the unit has not answered yet");
    // This names kStaleAfterMs, 10 s, whatever limit AgedSnapshot was given.
    return QStringLiteral("no answer for more than %1 s").arg(kStaleAfterMs / 1000);
}

} // namespace

QString StatusText(const StatusSnapshot& snapshot, const QDateTime& now)
{
    QStringList lines;
    lines << QStringLiteral("State: %1 (%2)").arg(snapshot.stateText, LevelName(snapshot.level));
    QString answer = QStringLiteral("Last answer from the unit: ");
    if (!snapshot.lastAnswer.isValid()) {
        answer += QStringLiteral("none yet");
    } else {
        // secsTo is negative when lastAnswer lies after now, so the age shown is clamped to 0.
        answer += QStringLiteral("%1, %2 s ago")
                      .arg(snapshot.lastAnswer.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      .arg(std::max<qint64>(0, snapshot.lastAnswer.secsTo(now)));
    }
    if (snapshot.stale)
        answer += QStringLiteral(" (stale: %1)").arg(StaleReason(snapshot));
    lines << answer << QStringLiteral("Sensors:");
    const QString sign = UnitSign(snapshot.useCelsius);
    for (const SensorSnapshot& sensor : snapshot.sensors) {
        // A disconnected sensor gets no line at all.
        if (!sensor.connected)
            continue;
        // In one substitution: a name the user typed may hold "%1" itself.
        lines << QStringLiteral("  %1 %2: %3, %4 (%5: warning at %6 %8, shutdown at %7 %8)")
                     .arg(QString::number(sensor.number), sensor.name,
                          snapshot.stale
                              ? kNoReading
                              : UserTemperatureText(sensor.tenthsCelsius, snapshot.useCelsius),
                          sensor.stateText,
                          sensor.higher ? QStringLiteral("Higher") : QStringLiteral("Lower"),
                          QString::number(sensor.warningLimit),
                          QString::number(sensor.shutdownLimit), sign);
    }
    const QString fanNames[] = {QStringLiteral("Front fan"), QStringLiteral("Rear fan")};
    for (int f = 0; f < 2; ++f) {
        const FanSnapshot& fan = snapshot.fans[f];
        // Stale wins over the fan's own reading and shows "--". Otherwise a readable fan shows its
        // rpm, and any other fan shows "no reading".
        lines << QStringLiteral("%1: %2, %3")
                     .arg(fanNames[f],
                          snapshot.stale ? kNoReading
                          : fan.readable ? QStringLiteral("%1 rpm").arg(fan.rpm)
                                         : QStringLiteral("no reading"),
                          fan.statusText);
    }
    lines << QStringLiteral("Display: \"%1\" / \"%2\"")
                 .arg(snapshot.displayLine1, snapshot.displayLine2);
    lines << (snapshot.shutdownPending
                  ? QStringLiteral("Shutdown: pending, %1 s left").arg(snapshot.shutdownSecondsLeft)
                  : QStringLiteral("Shutdown: none pending"));
    // Every line, the last one included, ends in a newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

QByteArray LabelValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    // Backslashes are doubled first, so the backslashes added before quotes and line ends are not
    // doubled again. Example: the name x\y" becomes x\\y\".
    value.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return value;
}

QByteArray Number(double value)
{
    // The shortest text that reads back as the same double: 25.5 gives "25.5" and 1 gives "1".
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// A limit in the user's whole degrees, in Celsius.
double LimitCelsius(int limit, bool useCelsius)
{
    // Example: 50 °F gives (50 - 32) * 5 / 9 = 10 °C. Floating-point division keeps a fraction
    // such as 60 °F's 15.55... as a double.
    return useCelsius ? limit : (limit - 32) * 5.0 / 9.0;
}

// Both the name and the help are written into the output as given, without escaping.
struct Metric {
    const char* name;
    const char* help;
};

// Builds the text in call order. Family writes a metric's HELP and TYPE lines and declares every
// metric a gauge. Each Sample after it adds one line, so all of a metric's samples must follow its
// own Family call before another metric's begins.
class Exposition {
public:
    void Family(const Metric& metric)
    {
        text_ += QByteArray("# HELP ") + metric.name + ' ' + metric.help + '\n';
        text_ += QByteArray("# TYPE ") + metric.name + " gauge\n";
    }
    void Sample(const Metric& metric, const QByteArray& labels, double value)
    {
        text_ += metric.name;
        // A sample without labels gets no braces at all.
        if (!labels.isEmpty())
            text_ += '{' + labels + '}';
        text_ += ' ' + Number(value) + '\n';
    }
    // For an unlabelled metric with exactly one sample.
    void Single(const Metric& metric, double value)
    {
        Family(metric);
        Sample(metric, {}, value);
    }
    QByteArray Text() const { return text_; }

private:
    QByteArray text_;
};

} // namespace

QByteArray StatusPrometheus(const StatusSnapshot& snapshot)
{
    Exposition out;
    out.Single({"koldan_up", "1 when the reading is current, 0 when the unit is not answering."},
               snapshot.stale ? 0 : 1);
    // Uses the exit code's ranking, so a stale snapshot with a shutdown pending still exports 2.
    out.Single({"koldan_status", "0 normal, 1 warning, 2 critical or a shutdown pending, "
                                 "3 unknown (as the status command's exit code)."},
               StatusExitCode(snapshot));
    // A stale reading exports no sample of what the unit reads: absent, not an old value.
    const bool current = !snapshot.stale;
    const Metric stateCode{"koldan_state_code", "The unit's operating state code."};
    // The family header is written even when stale, leaving a described metric with no sample.
    out.Family(stateCode);
    if (current)
        out.Sample(stateCode, {}, snapshot.stateCode);
    // When the unit never answered, the whole family, header included, is left out.
    if (snapshot.lastAnswer.isValid())
        out.Single({"koldan_last_answer_timestamp_seconds",
                    "When the unit last answered a status request."},
                   static_cast<double>(snapshot.lastAnswer.toSecsSinceEpoch()));

    // Pointers into snapshot.sensors, valid while the snapshot passed in lives. A disconnected
    // sensor gets no sample in any sensor metric.
    QList<const SensorSnapshot*> connected;
    for (const SensorSnapshot& sensor : snapshot.sensors) {
        if (sensor.connected)
            connected << &sensor;
    }
    // Sensors are told apart by number, so two sensors the user gave the same name still get
    // distinct label sets.
    const auto labels = [](const SensorSnapshot& sensor) {
        return "sensor=\"" + QByteArray::number(sensor.number) + "\",name=\"" +
               LabelValue(sensor.name) + '"';
    };
    const Metric temperature{"koldan_temperature_celsius", "A connected sensor's reading."};
    const Metric level{"koldan_sensor_level", "A sensor's state: 0 normal, 1 warning, 2 alarm."};
    const Metric warning{"koldan_sensor_warning_limit_celsius", "A sensor's warning limit."};
    const Metric shutdown{"koldan_sensor_shutdown_limit_celsius", "A sensor's shutdown limit."};
    const Metric higher{"koldan_sensor_limits_higher",
                        "1 when a sensor's limits are reached rising, 0 when falling."};
    out.Family(temperature);
    // Only temperature and level describe a reading, and only they disappear when stale. Limits
    // and their direction come from the user's settings and are exported either way.
    for (const SensorSnapshot* sensor : connected)
        if (current)
            out.Sample(temperature, labels(*sensor), sensor->tenthsCelsius / 10.0);
    out.Family(level);
    for (const SensorSnapshot* sensor : connected)
        if (current)
            out.Sample(level, labels(*sensor),
                       sensor->level == StatusLevel::Critical  ? 2
                       : sensor->level == StatusLevel::Warning ? 1
                                                               : 0);
    out.Family(warning);
    // Limits are held in the user's unit and always exported in Celsius through LimitCelsius.
    for (const SensorSnapshot* sensor : connected)
        out.Sample(warning, labels(*sensor),
                   LimitCelsius(sensor->warningLimit, snapshot.useCelsius));
    out.Family(shutdown);
    for (const SensorSnapshot* sensor : connected)
        out.Sample(shutdown, labels(*sensor),
                   LimitCelsius(sensor->shutdownLimit, snapshot.useCelsius));
    out.Family(higher);
    for (const SensorSnapshot* sensor : connected)
        out.Sample(higher, labels(*sensor), sensor->higher ? 1 : 0);

    const Metric rpm{"koldan_fan_rpm", "A fan's speed in revolutions per minute."};
    const Metric running{"koldan_fan_ok",
                         "1 when a fan turns, 0 when it stands still (a warning)."};
    out.Family(rpm);
    for (int f = 0; f < 2; ++f) {
        // A fan without a valid reading has no rpm sample, even when the snapshot is current.
        if (current && snapshot.fans[f].readable)
            out.Sample(rpm, QByteArray("fan=\"") + kFanPositions[f] + '"', snapshot.fans[f].rpm);
    }
    out.Family(running);
    for (int f = 0; f < 2; ++f) {
        // 1 only for a Normal fan; a Warning or Unknown level exports 0.
        if (current)
            out.Sample(running, QByteArray("fan=\"") + kFanPositions[f] + '"',
                       snapshot.fans[f].level == StatusLevel::Normal ? 1 : 0);
    }
    // Both shutdown metrics are exported whether or not the snapshot is stale.
    out.Single({"koldan_shutdown_pending", "1 while a critical shutdown counts down."},
               snapshot.shutdownPending ? 1 : 0);
    out.Single({"koldan_shutdown_seconds_left", "The count-down's seconds left, 0 when none."},
               snapshot.shutdownSecondsLeft);
    return out.Text();
}

} // namespace koldan
