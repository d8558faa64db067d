// The unit's status for scripts, panels and monitoring: a snapshot as plain text, as one JSON
// object and in the Prometheus text format, and the exit code a monitoring plugin gives.
#pragma once

#include "status/StatusSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace koldan {

// Two polls of 3 s and a margin: a reading older than this is stale, the unit not answering.
inline constexpr qint64 kStaleAfterMs = 10000;

// The snapshot as the status command reports it at `now`: a reading older than `staleAfterMs`
// (or never made) is stale, and a stale reading's level is unknown.
StatusSnapshot AgedSnapshot(StatusSnapshot snapshot, const QDateTime& now,
                            qint64 staleAfterMs = kStaleAfterMs);

// 0 normal, 1 warning, 2 critical or a shutdown pending, 3 unknown or stale.
int StatusExitCode(const StatusSnapshot& snapshot);

// One line, without its line end; the keys are listed in the manual page.
QByteArray StatusJson(const StatusSnapshot& snapshot);
// The inverse of StatusJson; nothing when the text is not such an object.
std::optional<StatusSnapshot> StatusFromJson(const QByteArray& json);

// For a person; `now` gives the age of the last answer.
QString StatusText(const StatusSnapshot& snapshot, const QDateTime& now);

// The Prometheus text exposition format, every metric named koldan_*.
QByteArray StatusPrometheus(const StatusSnapshot& snapshot);

} // namespace koldan
