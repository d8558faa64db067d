// What each system state code the unit reports means on the window.
#pragma once

#include "status/StatusSnapshot.h"

#include <QString>
#include <optional>

namespace koldan {

constexpr int kFirstFaultCode = 80;
// Codes outside the table are shown as this one.
constexpr int kUnknownCodeShownAs = 3;

struct StateCodeInfo {
    QString panelText;
    QString message; // empty: nothing is queued
    StatusLevel level = StatusLevel::Normal;
};

std::optional<StateCodeInfo> LookupStateCode(int code);

} // namespace koldan
