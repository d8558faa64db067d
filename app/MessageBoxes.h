// The window's message boxes: modal, with the program's caption and an OK button.
#pragma once

#include <QString>

namespace koldan {

// Makes modal boxes the default way the user is told (see platform/MessageBox.h).
void UseModalMessageBoxes();
// The caption of every message box. Side windows carry short titles of their own, so the
// program's name is not made the application's display name, which the desktop would
// append to each of them.
void SetMessageCaption(const QString& caption);
// Closes every modal box and dialog that waits for the user, innermost first.
void CloseModalBoxes();

} // namespace koldan
