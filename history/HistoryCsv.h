// The history of a range as CSV: ISO 8601 local times with their offset, one column per
// series the range holds, a header naming the sensors and units. Minutes give their means;
// gaps have no rows. Written row by row, so a year costs no more memory than an hour.
#pragma once

#include "history/HistorySample.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace koldan::history {

struct CsvLayout {
    std::array<QString, kSensorCount> names; // as the page shows them
    std::vector<int> series;                 // the columns, in order
    bool celsius = true;
};

QByteArray CsvHeader(const CsvLayout& layout);
QByteArray CsvRow(const HistoryPoint& point, const CsvLayout& layout);

enum class ExportOutcome { Written, Cancelled, Failed };
struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    QString error;
    qint64 rows = 0;
};

// Reads [from, to] of the history file on a connection of its own (so any thread may run
// it) and writes it to target through a temporary file that replaces target only once it is
// whole: a cancelled or failed export leaves no file behind. progress gets per mille of the
// range done; cancel is looked at between rows.
ExportResult ExportHistoryCsv(const QString& storePath, qint64 fromMsecs, qint64 toMsecs,
                              const CsvLayout& layout, const QString& target,
                              const std::atomic<bool>& cancel,
                              const std::function<void(int)>& progress = {});

} // namespace koldan::history
