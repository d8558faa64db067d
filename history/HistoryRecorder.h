// Feeds the history from every status evaluation: a fresh reading becomes a sample, a stale
// one (the unit silent) a gap.
#pragma once

#include "history/HistorySample.h"
#include "status/StatusSnapshot.h"

#include <QObject>
#include <functional>

namespace koldan::history {

class HistoryStore;

HistorySample SampleOfSnapshot(const StatusSnapshot& snapshot, qint64 msecs);

class HistoryRecorder final : public QObject {
    Q_OBJECT
public:
    // clock: the time of a stale snapshot (seam for tests).
    explicit HistoryRecorder(HistoryStore& store, QObject* parent = nullptr,
                             std::function<qint64()> clock = {});

    void Record(const koldan::StatusSnapshot& snapshot);

signals:
    void sampleRecorded(const koldan::history::HistorySample& sample);
    // A text for the user: the file set aside, the history not being written (with why and
    // where), or written again. Each is told once as it happens.
    void trouble(const QString& text);

private:
    void TellTrouble();

    HistoryStore& store_;
    std::function<qint64()> clock_;
    bool faultTold_ = false;
};

} // namespace koldan::history
