// Desktop notifications (org.freedesktop.Notifications on the session bus): seen also where
// the window cannot be raised, on Wayland or under focus-stealing prevention.
#pragma once

#include <QString>

namespace koldan {

enum class Urgency { Normal = 1, Critical = 2 };

// Sends and returns at once; a desktop without a notification service shows nothing.
void Notify(const QString& summary, const QString& body, Urgency urgency);

} // namespace koldan
