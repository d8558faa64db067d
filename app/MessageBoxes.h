// The window's message boxes and dialogs. Each opens window-modal and returns at once: the
// program goes on (the unit is polled, a shutdown counts down) while the user reads it, and
// its answer comes through its finished signal.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace koldan {

// Makes the window's boxes the default way the user is told (see platform/MessageBox.h),
// opened over owner; none: over no window, until a window takes them.
void UseWindowMessageBoxes(QWidget* owner);
// The caption of every message box. Side windows carry short titles of their own, so the
// program's name is not made the application's display name, which the desktop would
// append to each of them.
void SetMessageCaption(const QString& caption);
// Opens a box with the text and an OK button. A text that an open box already shows is not
// shown a second time, only logged: a failure repeated at every poll makes one box.
void OpenMessageBox(const QString& text);
// Opens dialog window-modal over its parent and returns; the dialog is deleted once closed.
void OpenWindowModal(QDialog* dialog);
// Closes every box and dialog opened here, the latest first, each as if cancelled.
void CloseModalBoxes();
// Runs then once no box or dialog opened here is open any more (from the event loop, if
// none is open now).
void WhenModalBoxesClosed(std::function<void()> then);

} // namespace koldan
