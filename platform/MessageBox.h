// Modal message boxes, behind one function so that headless tests can read what the user
// would have been told.
#pragma once

#include <QString>
#include <functional>

namespace koldan {

using MessagePresenter = std::function<void(const QString& text)>;

// Shows a modal message box with the program's caption and an OK button.
void ShowMessage(const QString& text);
// The caption of every message box. Side windows carry short titles of their own, so the
// program's name is not made the application's display name, which the desktop would
// append to each of them.
void SetMessageCaption(const QString& caption);
// Closes every modal box and dialog that waits for the user, innermost first.
void CloseModalBoxes();
// Replaces how messages are shown; returns the previous presenter.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

} // namespace koldan
