// What the user is told in a box, behind one function: the window opens a box and returns
// at once (nothing waits for the click), a headless run logs it, and tests read what the
// user would have been told.
#pragma once

#include <QString>
#include <functional>

namespace koldan {

using MessagePresenter = std::function<void(const QString& text)>;

// Tells the user: through the presenter set last, or else the default one.
void ShowMessage(const QString& text);
// Replaces how messages are shown; returns the previous presenter (empty: the default).
MessagePresenter SetMessagePresenter(MessagePresenter presenter);
// How messages are shown when no presenter is set: the window installs its boxes; without
// one the message goes to the program's log.
void SetDefaultMessagePresenter(MessagePresenter presenter);

} // namespace koldan
