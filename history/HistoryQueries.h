// Reading a history file on any connection to it: the store's own, or a read-only one that
// a worker thread opens for a long read (an export) while the store goes on recording.
#pragma once

#include "history/HistorySample.h"

#include <QString>
#include <array>
#include <functional>

struct sqlite3;

namespace koldan::history {

class SqliteStatement;

// A row of the samples table (all columns, in order).
HistorySample SampleOfRow(const SqliteStatement& row);

// Minutes and samples that touch [from, to], in time order, until visit returns false.
// False when the reading stopped early or failed.
bool ReadRange(sqlite3* db, qint64 fromMsecs, qint64 toMsecs,
               const std::function<bool(const HistoryPoint&)>& visit);

// Each sensor's name over [from, to]: the newest it had there, not counting the times it
// was not fitted ("N/A") or had no name; the name it had before or after the range when it
// had none within. Empty when the history never named it.
std::array<QString, kSensorCount> SensorNamesDuring(sqlite3* db, qint64 fromMsecs, qint64 toMsecs);

// A connection of its own that only reads, for a worker thread. Closed with the object.
class HistoryReadConnection {
public:
    explicit HistoryReadConnection(const QString& path);
    ~HistoryReadConnection();
    HistoryReadConnection(const HistoryReadConnection&) = delete;
    HistoryReadConnection& operator=(const HistoryReadConnection&) = delete;

    sqlite3* Db() const { return db_; }
    QString Error() const { return error_; }

private:
    sqlite3* db_ = nullptr;
    QString error_;
};

} // namespace koldan::history
