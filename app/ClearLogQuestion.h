// The confirmation asked before the operation log is cleared from the "Misc." page.
#pragma once

#include <functional>

class QWidget;

namespace koldan {

// Opens the question and returns; answered(true) once the user has answered OK,
// answered(false) however else it closes.
void AskClearOperationLog(QWidget* owner, std::function<void(bool ok)> answered);

} // namespace koldan
