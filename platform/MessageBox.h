// Modal message boxes, behind one function so that headless tests can read what the user
// would have been told.
#pragma once

#include <QString>
#include <functional>

namespace koldan {

using MessagePresenter = std::function<void(const QString& text)>;

// Shows a modal message box with the application's title and an OK button.
void ShowMessage(const QString& text);
// Replaces how messages are shown; returns the previous presenter.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

} // namespace koldan
