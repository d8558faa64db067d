/*
 * Builds the tab-separated log lines: a header row of column titles, and one row per record
 * snapshot. Each column is followed by a tab and each line ends with CR LF. Text columns pass
 * through AddText, which flattens separators. The timestamp column turns the day-count value into
 * the locale's date and time.
 */
#include "logs/DateTimeValue.h"
#include "logs/LogRecord.h"

namespace koldan {

namespace {

constexpr char kColumnEnd = '\t';
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The locale's long time without its time-zone name: a spreadsheet reads "14:00:00"
// but not "14:00:00 CET".
QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    // Drops every unquoted 't' (the zone name) and keeps text inside single quotes. simplified
    // then removes the blank the zone left, so "HH:mm:ss t" becomes "HH:mm:ss".
    for (QChar c : format) {
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c != 't')
            kept += c;
    }
    return kept.simplified();
}

void AddText(QByteArray& line, const QString& text)
{
    QByteArray bytes = text.toLatin1();
    for (char& c : bytes) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    line += bytes;
    line += kColumnEnd;
}

void AddNumber(QByteArray& line, int value)
{
    line += QByteArray::number(value);
    line += kColumnEnd;
}

} // namespace

QString FormatLogTimestamp(double timestamp, const QLocale& locale)
{
    const QDateTime moment = FromDateTimeValue(timestamp);
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    // A value with no fraction, or one whose time rounds to exactly midnight, shows only the date.
    if (moment.time().msecsSinceStartOfDay() == 0)
        return date;
    return date + ' ' + locale.toString(moment.time(), LongTimeFormat(locale));
}

QByteArray FormatLogHeader()
{
    QByteArray line;
    for (const char* title : {"Timestamp", "Cpu speed", "Cpu load", "Rear fan", "Front fan",
                              "Display line 1", "Display line 2", "Display interval",
                              "Warning handling", "Boot temp", "Heater effect", "Operation hours"})
        line += QByteArray(title) + kColumnEnd;
    // Each of the five sensors adds a label column and four titled columns, such as "Sensor
    // 1Sensor temp", with no blank between label and title. That gives 12 + 5×5 = 37 titles.
    for (int k = 1; k <= 5; ++k) {
        const QByteArray label = "Sensor " + QByteArray::number(k);
        line += label + kColumnEnd;
        for (const char* title :
             {"Sensor temp", "Sensor alarm value", "Sensor shutdown value", "Higher/Lower"})
            line += label + title + kColumnEnd;
    }
    return line + kLineEnd;
}

QByteArray FormatLogRecord(const LogRecord& record, const QLocale& locale)
{
    QByteArray line;
    AddText(line, FormatLogTimestamp(record.timestamp, locale));
    AddNumber(line, record.cpuSpeed);
    AddNumber(line, record.cpuLoad);
    AddNumber(line, record.rearFan);
    AddNumber(line, record.frontFan);
    AddText(line, record.displayLine1);
    AddText(line, record.displayLine2);
    AddNumber(line, record.displayInterval);
    AddText(line, record.warningHandling);
    AddNumber(line, record.bootTemperature);
    AddNumber(line, record.heaterEffect);
    AddNumber(line, record.operationHours);
    // Five sensors of five columns each sit between the twelve leading columns and the state text.
    // That gives 12 + 25 + 1 = 38 columns, one more than the header.
    for (const LogSensor& sensor : record.sensors) {
        AddText(line, sensor.name);
        AddNumber(line, sensor.temperature);
        AddNumber(line, sensor.warningLimit);
        AddNumber(line, sensor.shutdownLimit);
        AddNumber(line, sensor.higher ? 1 : 0);
    }
    AddText(line, record.stateText);
    return line + kLineEnd;
}

} // namespace koldan
