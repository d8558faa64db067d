// The failure convention of every handler and timer tick that does work: a failure is shown
// as "Error: " and its message, and the handler returns keeping what it changed before.
#pragma once

#include "platform/MessageBox.h"

#include <exception>
#include <utility>

namespace koldan {

template <typename Work> bool Guarded(Work&& work)
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& error) {
        ShowMessage(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("Error: unknown failure"));
    }
    return false;
}

} // namespace koldan
