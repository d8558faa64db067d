// What the session makes of each status answer, and of a unit that stops answering: the
// evaluation, its warnings and records, and the snapshot every view and service shows.
#include "display/DisplayLine2.h"
#include "logs/DateTimeValue.h"
#include "logs/LogFile.h"
#include "platform/Guard.h"
#include "session/DisplayComposer.h"
#include "session/HeaterCountdown.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"
#include "status/StatusEvaluation.h"
#include "status/StatusReport.h"
#include "status/WarningHandler.h"

#include <QLoggingCategory>
#include <algorithm>

namespace koldan {

// Off by default; QT_LOGGING_RULES="koldan.status.debug=true" traces each evaluation.
Q_LOGGING_CATEGORY(lcStatus, "koldan.status", QtWarningMsg)

namespace {

const QString kNoAnswer = QStringLiteral("No answer from the unit");
const QString kUnplugged = QStringLiteral("Unit unplugged");
const QString kUnknownValue = QStringLiteral("--");
const QString kStopped = QStringLiteral("Stopped");
constexpr int kUnreadableFanRpm = 10000;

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

void UnitSession::ShowPanelText(const QString& text, StatusLevel level)
{
    panelText_ = text;
    emit panelTextChanged(text, level);
}

void UnitSession::OnStatusParsed()
{
    lastStatusAnswer_ = QDateTime::currentDateTime();
    exchangeFailing_ = false;
    answerHeld_ = true;
    EvaluateHeldAnswer();
}

void UnitSession::EvaluateHeldAnswer()
{
    // An answer that came during start-up, or before anybody watched, is evaluated as soon
    // as both are done: the window's first evaluation is the start-up's own status read.
    if (!answerHeld_ || exchangeFailing_ || !startupComplete_ || !watching_ || finished_)
        return;
    answerHeld_ = false;
    // An absent sensor stays "N/A" for the rest of the run: its location choice is locked.
    for (int i = 1; i < 5; ++i)
        if (sensors_[static_cast<std::size_t>(i)].name == QLatin1String("N/A"))
            settings_->MarkSensorAbsent(i);
    Guarded([this] { EvaluateStatus(); });
    // The hint follows every evaluation, so a warning that has cleared leaves it at once.
    UpdateTrayHint();
    emit evaluated(CurrentSnapshot());
}

void UnitSession::EvaluateStatus()
{
    // The level is decided here, once, from the state code and the sensors: the panel's
    // colour blinks while a shutdown is pending and is never read back.
    StatusRecord& status = packets_->Status;
    const StatusEvaluation evaluation =
        EvaluateStatusAnswer(status.SystemState, sensors_, settings_->UseCelsius());
    status.SystemState = static_cast<std::uint8_t>(evaluation.stateCode); // a code of the table
    panel_ = evaluation.panel;
    panelText_ = panel_.text;
    blinkRed_ = panel_.level == StatusLevel::Critical;
    if (statusMessages_)
        for (const QString& message : evaluation.messages)
            statusMessages_->AppendUnlessWaiting(message);
    const int rpms[] = {status.FrontFanRpm, status.RearFanRpm};
    for (std::size_t f = 0; f < 2; ++f) {
        if (rpms[f] >= kUnreadableFanRpm)
            continue; // no valid reading: what was shown stays
        const int mode = settings_->FanMode(static_cast<FanPosition>(f));
        fanStatusTexts_[f] =
            rpms[f] > 0 ? kFanModeNames.value(static_cast<qsizetype>(mode)) : kStopped;
    }
    qCDebug(lcStatus) << "status evaluated:" << panel_.text;

    // Warnings and faults replace the tray hint with the state.
    const bool told = evaluation.runWarningAction || panel_.level == StatusLevel::Critical;
    trayHintOverride_.Set(told ? panel_.text : QString());
    warnings_->Follow(evaluation);
}

void UnitSession::OnExchangeFailed()
{
    exchangeFailing_ = true;
    if (finished_ || !startupComplete_ || !watching_)
        return; // nothing is shown before start-up, as with an answer
    ShowSilentUnit();
    UpdateTrayHint();
    emit evaluated(CurrentSnapshot());
}

void UnitSession::ShowSilentUnit()
{
    // A unit silent while critical stays critical: a pending shutdown goes on, its blink
    // keeping the panel red. Otherwise silence shows as a warning, without the warning
    // action: what it would warn about is unknown.
    const QString text = transport_->UnitAttached() ? kNoAnswer : kUnplugged;
    const bool pending = shutDownTimer_.isActive();
    panel_ = {text, pending ? StatusLevel::Critical : StatusLevel::Warning};
    panelText_ = text;
    trayHintOverride_.Set(text);
}

StatusSnapshot UnitSession::CurrentSnapshot() const
{
    StatusSnapshot snapshot;
    const StatusRecord& status = packets_->Status;
    snapshot.lastAnswer = lastStatusAnswer_;
    if (waitingForUnit_)
        snapshot.link = UnitLink::Unplugged;
    else if (exchangeFailing_)
        snapshot.link = transport_->UnitAttached() ? UnitLink::Silent : UnitLink::Unplugged;
    // No unit, or none that answered within the stale time: no reading is current.
    snapshot.stale = !lastStatusAnswer_.isValid() || snapshot.link == UnitLink::Unplugged ||
                     lastStatusAnswer_.msecsTo(QDateTime::currentDateTime()) > kStaleAfterMs;
    snapshot.stateCode = status.SystemState;
    snapshot.stateText = panelText_;
    // A silent unit is shown on the panel (orange, or red while a shutdown is pending).
    snapshot.level =
        lastStatusAnswer_.isValid() || exchangeFailing_ ? panel_.level : StatusLevel::Unknown;
    snapshot.useCelsius = settings_->UseCelsius();
    const bool evaluatedOnce = lastStatusAnswer_.isValid() && startupComplete_;
    for (std::size_t i = 0; i < 5; ++i) {
        SensorSnapshot& sensor = snapshot.sensors[i];
        const SensorRecord& record = sensors_[i];
        sensor.number = static_cast<int>(i) + 1;
        sensor.name = i == 0 ? QStringLiteral("Evaporator") : record.name;
        sensor.connected = i == 0 || NamesALocation(record.name);
        sensor.tenthsCelsius = status.TemperatureTenths[i];
        sensor.celsius = record.temperature.load();
        sensor.stateText = exchangeFailing_ ? kUnknownValue
                           : evaluatedOnce  ? SensorStateText(record.state)
                                            : QString();
        sensor.level = LevelOfSensorState(record.state);
        sensor.higher = record.higher;
        sensor.warningLimit = record.warningLimit;
        sensor.shutdownLimit = record.shutdownLimit;
    }
    const int rpms[] = {status.FrontFanRpm, status.RearFanRpm};
    for (std::size_t f = 0; f < 2; ++f) {
        FanSnapshot& fan = snapshot.fans[f];
        fan.rpm = rpms[f];
        fan.readable = rpms[f] < kUnreadableFanRpm;
        fan.statusText = exchangeFailing_ ? kUnknownValue : fanStatusTexts_[f];
        // A fan standing still while the unit runs is a warning of its own ("Stopped").
        fan.level = fan.readable && rpms[f] == 0 ? StatusLevel::Warning : StatusLevel::Normal;
        if (fan.level == StatusLevel::Warning && snapshot.level == StatusLevel::Normal)
            snapshot.level = StatusLevel::Warning;
    }
    // As the unit's panel draws them: its degree mark as '°'.
    snapshot.displayLine1 = DisplayGlyphs(QByteArray(packets_->SentLine1.c_str()));
    snapshot.displayLine2 = DisplayGlyphs(QByteArray(packets_->SentLine2.c_str()));
    snapshot.shutdownPending = shutDownTimer_.isActive();
    if (snapshot.shutdownPending) {
        // A coarse timer may place its deadline a little beyond its interval; the count-down
        // never shows more than its length.
        const int leftMs = std::min(shutDownTimer_.remainingTime(), shutDownTimer_.interval());
        snapshot.shutdownSecondsLeft = (leftMs + 999) / 1000;
    }
    snapshot.cpuSpeedMhz = CPUSpeed.load();
    snapshot.cpuLoadPercent = CPULoad.load();
    if (snapshot.stale) {
        // A silent unit keeps the panel's level (a pending shutdown stays critical).
        const StatusLevel level = snapshot.level;
        ForgetReadings(snapshot);
        if (snapshot.link != UnitLink::Answering)
            snapshot.level = level;
    }
    return snapshot;
}

void UnitSession::WriteOperationRecord()
{
    if (operationLog_)
        Guarded([this] { operationLog_->AppendRecord(CollectLogRecord()); });
}

void UnitSession::WriteErrorRecord()
{
    if (errorLog_)
        Guarded([this] { errorLog_->AppendRecord(CollectLogRecord()); });
}

LogRecord UnitSession::CollectLogRecord() const
{
    LogRecord record;
    record.timestamp = ToDateTimeValue(QDateTime::currentDateTime());
    record.cpuSpeed = CPUSpeed.load(std::memory_order_relaxed);
    record.cpuLoad = CPULoad.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < record.sensors.size(); ++i) {
        const SensorRecord& sensor = sensors_[i];
        LogSensor& logged = record.sensors[i];
        logged.number = sensor.number;
        logged.name = sensor.name;
        logged.temperature = sensor.temperature.load(std::memory_order_relaxed);
        logged.higher = sensor.higher;
        logged.warningLimit = sensor.warningLimit;
        logged.shutdownLimit = sensor.shutdownLimit;
        logged.state = sensor.state;
    }
    const StatusRecord& status = packets_->Status;
    record.rearFan = status.RearFanRpm;
    record.frontFan = status.FrontFanRpm;
    record.displayLine1 = settings_->PrimaryText();
    record.displayLine2 = settings_->SecondaryText();
    record.displayInterval = display_->Line1Timer().interval();
    record.warningHandling =
        kWarningHandlingNames.value(static_cast<qsizetype>(settings_->WarningChoice()));
    record.bootTemperature = Integer(settings_->BootText());
    record.heaterEffect = heater_->Position() * 10;
    record.operationHours = operationHours_;
    record.stateText = panelText_;
    return record;
}

} // namespace koldan
