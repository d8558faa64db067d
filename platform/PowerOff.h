// The request to power the computer off: logind's PowerOff on the system bus, asked as an
// ordinary desktop user would ask it. Whether it is allowed is polkit's decision.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace koldan {

// Sends the request and returns at once. A refusal, an error or an unreachable system bus
// is handed to refused with the reason, later, on the user-interface thread, as long as
// context lives.
void RequestPowerOff(QObject* context, std::function<void(const QString& reason)> refused);

} // namespace koldan
