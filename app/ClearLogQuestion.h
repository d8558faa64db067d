// The confirmation asked before the operation log is cleared from the "Misc." page.
#pragma once

class QWidget;

namespace koldan {

// True when the user answers OK.
bool AskClearOperationLog(QWidget* owner);

} // namespace koldan
