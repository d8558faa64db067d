// One line of the operation or error log: a snapshot of the unit, the host and the user's
// settings at one moment.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <array>

namespace koldan {

struct LogSensor {
    int number = 0; // kept with the snapshot, not written
    QString name;
    int temperature = 0; // whole degrees Celsius; -99 when the sensor has no reading
    bool higher = false;
    int warningLimit = 0;
    int shutdownLimit = 0;
    int state = 0; // kept with the snapshot, not written
};

struct LogRecord {
    double timestamp = 0.0; // days since 30 December 1899, local time
    int cpuSpeed = 0;       // MHz
    int cpuLoad = 0;        // percent
    std::array<LogSensor, 5> sensors;
    int rearFan = 0;  // RPM
    int frontFan = 0; // RPM
    QString displayLine1;
    QString displayLine2;
    int displayInterval = 0; // ms
    QString warningHandling;
    int bootTemperature = 0;
    int heaterEffect = 0; // percent
    int operationHours = 0;
    QString stateText;
};

// The first line of a new log file: the 37 column titles, each followed by a tab, and CR LF.
QByteArray FormatLogHeader();
// One record line: 38 columns, each followed by a tab, and CR LF. Texts are written in
// Latin-1; a tab, CR or LF inside one is written as a blank so that it cannot shift the
// later columns.
QByteArray FormatLogRecord(const LogRecord& record, const QLocale& locale = QLocale());
// The first column: the locale's short date, a blank and its long time (without the time
// zone); only the date at exactly midnight.
QString FormatLogTimestamp(double timestamp, const QLocale& locale = QLocale());

} // namespace koldan
