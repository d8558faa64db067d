// `koldan-control --status`: the running copy's status for scripts, panels and monitoring,
// asked over the per-user socket; the second process never opens the unit itself.
#pragma once

#include "status/StatusReport.h"

namespace koldan {

class SingleInstance;
class UnitSession;

enum class StatusFormat { Text, Json, Prometheus };

// Asks the running copy and prints its answer on standard output; with `watch`, one answer
// per status evaluation until the running copy ends. Returns the exit code: 0 normal,
// 1 warning, 2 critical, 3 unknown (no running copy, the unit silent, a stale reading).
int RunStatusCommand(StatusFormat format, bool watch);

// The running copy's side: "status" gets the session's current snapshot, "watch" every
// evaluation as it happens.
void ServeStatus(SingleInstance& instance, UnitSession& session,
                 qint64 staleAfterMs = kStaleAfterMs);

} // namespace koldan
