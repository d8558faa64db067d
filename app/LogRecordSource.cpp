/*
 * Builds a LogRecord from the main window's current state: the time now, the processor figures the
 * monitor thread writes, a copy of each sensor's settings and reading, the fan speeds of the last
 * status packet, and the values of the display, warning, boot and heater controls.
 */
#include "app/LogRecordSource.h"

#include "app/BootTemperatureComboBox.h"
#include "app/MainWindow.h"
#include "logs/DateTimeValue.h"
#include "logs/LogFile.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>

namespace koldan {

namespace {

// Parses a caption as a whole number; any text that toInt rejects, an empty one included, throws
// LogFileError naming the text.
int Integer(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw LogFileError(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

} // namespace

LogRecord CollectLogRecord(MainWindow& form)
{
    LogRecord record;
    record.timestamp = ToDateTimeValue(QDateTime::currentDateTime());
    record.cpuSpeed = form.CPUSpeed.load(std::memory_order_relaxed);
    record.cpuLoad = form.CPULoad.load(std::memory_order_relaxed);
    // The loop runs over the record's sensor slots and indexes the window's Sensors with the same
    // number, so Sensors must hold at least that many entries.
    for (std::size_t i = 0; i < record.sensors.size(); ++i) {
        const SensorRecord& sensor = form.Sensors[i];
        LogSensor& logged = record.sensors[i];
        logged.number = sensor.number;
        logged.name = sensor.name;
        logged.temperature = sensor.temperature.load(std::memory_order_relaxed);
        logged.higher = sensor.higher;
        logged.warningLimit = sensor.warningLimit;
        logged.shutdownLimit = sensor.shutdownLimit;
        logged.state = sensor.state;
    }
    const StatusRecord& status = form.Packets().Status;
    record.rearFan = status.RearFanRpm;
    record.frontFan = status.FrontFanRpm;
    record.displayLine1 = form.PrimaryTextComboBox->currentText();
    record.displayLine2 = form.SecondaryTextComboBox->currentText();
    record.displayInterval = form.DisplayIntervalTimer->interval();
    record.warningHandling = form.WarningHandlingComboBox->currentText();
    record.bootTemperature = Integer(form.BootTempComboBox->currentText());
    // The slider's position is stored times ten: position 7 logs 70.
    record.heaterEffect = form.HeatingSlider->value() * 10;
    record.operationHours = Integer(form.OperHours->text());
    record.stateText = form.SystemStatPanel->text();
    return record;
}

} // namespace koldan
