// The window's evaluated state as plain values, for the views and services that follow the
// unit without reading the window's controls.
#include "app/FrontPanelWindow.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "status/StatusDecision.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace koldan {

namespace {

bool Connected(int sensor, const QString& name)
{
    return sensor == 0 ||
           !(name == QLatin1String("N/A") || name.isEmpty() || name == QLatin1String("Optional"));
}

} // namespace

StatusSnapshot MainWindow::CurrentSnapshot() const
{
    StatusSnapshot snapshot;
    const StatusRecord& status = packets_->Status;
    snapshot.lastAnswer = lastStatusAnswer_;
    snapshot.stale = !lastStatusAnswer_.isValid() || exchangeFailing_;
    if (exchangeFailing_)
        snapshot.link = transport_->UnitAttached() ? UnitLink::Silent : UnitLink::Unplugged;
    snapshot.stateCode = status.SystemState;
    snapshot.stateText = SystemStatPanel->text();
    // A silent unit is shown on the panel (orange, or red while a shutdown is pending).
    snapshot.level =
        lastStatusAnswer_.isValid() || exchangeFailing_ ? panel_.level : StatusLevel::Unknown;
    snapshot.useCelsius = UseCelsius;
    for (int i = 0; i < 5; ++i) {
        SensorSnapshot& sensor = snapshot.sensors[i];
        const SensorRecord& record = Sensors[i];
        sensor.number = i + 1;
        sensor.name = i == 0 ? QStringLiteral("Evaporator") : record.name;
        sensor.connected = Connected(i, record.name);
        sensor.tenthsCelsius = status.TemperatureTenths[i];
        sensor.celsius = record.temperature.load();
        sensor.stateText = TempStat[i]->text();
        sensor.level = LevelOfSensorState(record.state);
        sensor.higher = record.higher;
        sensor.warningLimit = record.warningLimit;
        sensor.shutdownLimit = record.shutdownLimit;
    }
    const int rpms[] = {status.FrontFanRpm, status.RearFanRpm};
    const QLabel* states[] = {Fan1StatusLabel, Fan2StatusLabel};
    for (int f = 0; f < 2; ++f) {
        FanSnapshot& fan = snapshot.fans[f];
        fan.rpm = rpms[f];
        fan.readable = rpms[f] < 10000;
        fan.statusText = states[f]->text();
        fan.level = rpms[f] == 0 ? StatusLevel::Critical : StatusLevel::Normal;
    }
    // As the unit's panel draws them: its degree mark as '°'.
    snapshot.displayLine1 = DisplayGlyphs(QByteArray(packets_->SentLine1.c_str()));
    snapshot.displayLine2 = DisplayGlyphs(QByteArray(packets_->SentLine2.c_str()));
    snapshot.shutdownPending = ShutDownTimer->isActive();
    if (snapshot.shutdownPending) {
        // A coarse timer may place its deadline a little beyond its interval; the count-down
        // never shows more than its length.
        const int leftMs = std::min(ShutDownTimer->remainingTime(), ShutDownTimer->interval());
        snapshot.shutdownSecondsLeft = (leftMs + 999) / 1000;
    }
    snapshot.cpuSpeedMhz = CPUSpeed.load();
    snapshot.cpuLoadPercent = CPULoad.load();
    return snapshot;
}

} // namespace koldan
