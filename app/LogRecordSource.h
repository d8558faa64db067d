// Where a log record's values come from in the main window: the one place that knows.
#pragma once

#include "logs/LogRecord.h"

namespace koldan {

class MainWindow;

// A snapshot of the window's state now; throws LogFileError when a caption that must hold
// a number (boot temperature, operation hours) does not.
LogRecord CollectLogRecord(MainWindow& form);

} // namespace koldan
