/*
 * Turns each status snapshot into a history sample for the store, or into a gap when the snapshot
 * carries no fresh answer. Record is the only entry point. After every attempt, TellTrouble passes
 * on the store's set-aside notice and changes in its fault state through the trouble signal.
 */
#include "history/HistoryRecorder.h"

#include "history/HistoryStore.h"

#include <QDateTime>

namespace koldan::history {

// Disconnected sensors and unreadable fans become kNoValue; the caller supplies the sample's time.
HistorySample SampleOfSnapshot(const StatusSnapshot& snapshot, qint64 msecs)
{
    HistorySample sample;
    sample.msecs = msecs;
    for (int i = 0; i < kSensorCount; ++i) {
        const SensorSnapshot& sensor = snapshot.sensors[i];
        sample.values[Sensor1 + i] = sensor.connected ? double(sensor.tenthsCelsius) : kNoValue;
        sample.sensorNames[i] = sensor.name;
    }
    for (int f = 0; f < kFanCount; ++f) {
        const FanSnapshot& fan = snapshot.fans[f];
        sample.values[FrontFan + f] = fan.readable ? double(fan.rpm) : kNoValue;
    }
    sample.values[CpuLoad] = snapshot.cpuLoadPercent;
    sample.values[CpuSpeed] = snapshot.cpuSpeedMhz;
    sample.stateCode = snapshot.stateCode;
    sample.level = int(snapshot.level);
    sample.shutdownPending = snapshot.shutdownPending;
    return sample;
}

HistoryRecorder::HistoryRecorder(HistoryStore& store, QObject* parent,
                                 std::function<qint64()> clock)
    : QObject(parent), store_(store), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The registration lets HistorySample travel through queued signal connections.
    qRegisterMetaType<HistorySample>();
}

void HistoryRecorder::Record(const StatusSnapshot& snapshot)
{
    // Without a fresh answer, the gap is stretched to the clock's time, and only when the store
    // has a file open.
    if (snapshot.stale || snapshot.link != UnitLink::Answering || !snapshot.lastAnswer.isValid()) {
        if (store_.IsOpen())
            store_.MarkSilent(clock_());
        TellTrouble();
        return;
    }
    // The time of the unit's answer is used, not the current time, so the same answer evaluated
    // again repeats its time and is dropped just below.
    const HistorySample sample =
        SampleOfSnapshot(snapshot, snapshot.lastAnswer.toMSecsSinceEpoch());
    const auto last = store_.LastSampleMsecs();
    if (last && sample.msecs == *last)
        return; // the same answer evaluated again
    const bool stored = store_.Append(sample);
    TellTrouble();
    // Only a sample the store accepted is announced.
    if (stored)
        emit sampleRecorded(sample);
}

void HistoryRecorder::TellTrouble()
{
    if (const auto setAside = store_.TakeSetAsideNotice())
        emit trouble(
            tr("History file was damaged; set aside as %1, a new history begins").arg(*setAside));
    // Told once while it lasts, and once when it has cleared (the notice then goes).
    const std::optional<QString>& fault = store_.Fault();
    // faultTold_ tracks edges, so a fault reported on every write still yields one message on
    // arrival and one on clearing.
    if (fault && !faultTold_) {
        faultTold_ = true;
        emit trouble(tr("History cannot be written to %1: %2; it is tried again")
                         .arg(store_.Path(), *fault));
    } else if (!fault && faultTold_) {
        faultTold_ = false;
        emit trouble(tr("History is written again to %1").arg(store_.Path()));
    }
}

} // namespace koldan::history
