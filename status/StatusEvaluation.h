// One status answer judged: the state code's entry, each sensor against the user's limits,
// and what follows from them for the panel, the status bar and the warnings. Decided here,
// once, as values; the window only shows them.
#pragma once

#include "settings/SensorRecord.h"
#include "status/StatusDecision.h"

#include <QStringList>

namespace koldan {

struct StatusEvaluation {
    int stateCode = 0;   // a code outside the table is judged, and kept, as kUnknownCodeShownAs
    PanelDecision panel; // the state panel: its text and the level
    // For the status bar, in this order, each unless the same text still waits there.
    QStringList messages;
    bool runWarningAction = false; // a fault code, or the warning level
};

// Classifies each sensor (its state is kept in the record) and decides the panel.
StatusEvaluation EvaluateStatusAnswer(int systemState, SensorRecords& sensors, bool useCelsius);

} // namespace koldan
