/*
 * Read-side queries over the history database, usable on the store's connection or on a separate
 * read-only one. SampleOfRow maps a samples row to a HistorySample. ReadRange walks the hours
 * table of minute chunks first and then the samples table. SensorNamesDuring resolves each
 * sensor's name over a range from the names table. HistoryReadConnection owns a read-only handle
 * and closes it on destruction.
 */
#include "history/HistoryQueries.h"

#include "history/MinuteChunk.h"
#include "history/SqliteStatement.h"

#include <QFile>
#include <sqlite3.h>

namespace koldan::history {

namespace {

// Empty text and "N/A" both count as no name.
bool IsName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String("N/A");
}

} // namespace

// Column 0 is the time, columns 1 to 9 are the series as integers, then state code, level and the
// shutdown flag; NULL becomes kNoValue.
HistorySample SampleOfRow(const SqliteStatement& row)
{
    HistorySample sample;
    sample.msecs = row.Int(0);
    for (int s = 0; s < kSeriesCount; ++s)
        sample.values[s] = row.IsNull(1 + s) ? kNoValue : double(row.Int(1 + s));
    sample.stateCode = int(row.Int(10));
    sample.level = int(row.Int(11));
    sample.shutdownPending = row.Int(12) != 0;
    return sample;
}

bool ReadRange(sqlite3* db, qint64 fromMsecs, qint64 toMsecs,
               const std::function<bool(const HistoryPoint&)>& visit)
{
    if (!db)
        return false;
    const qint64 rest = fromMsecs % kHourMsecs;
    // Floors to the hour start, also for negative times. For example, -1 ms gives rest -1 and
    // firstHour -3,600,000, so the chunk holding that minute is read.
    const qint64 firstHour = rest < 0 ? fromMsecs - rest - kHourMsecs : fromMsecs - rest;
    SqliteStatement hours(db, "SELECT t, minutes FROM hours WHERE t >= ?1 AND t <= ?2 ORDER BY t");
    hours.Bind(1, firstHour).Bind(2, toMsecs);
    while (hours.Next()) {
        const auto minutes = DecodeHour(hours.Int(0), hours.Blob(1));
        // A chunk that does not decode is skipped, and the reading goes on with the next hour.
        if (!minutes)
            continue;
        // A minute is taken when it overlaps the range. With from at 12:00:30, the minute starting
        // at 12:00:00 ends at 12:01:00, after from, so it is visited.
        for (const HistoryPoint& minute : *minutes)
            if (minute.msecs + kMinuteMsecs > fromMsecs && minute.msecs <= toMsecs &&
                !visit(minute))
                return false;
    }
    // A stepping error, rather than the end of the rows, makes the whole read fail.
    if (hours.Result() != SQLITE_DONE)
        return false;
    SqliteStatement samples(db, "SELECT * FROM samples WHERE t >= ?1 AND t <= ?2 ORDER BY t");
    samples.Bind(1, fromMsecs).Bind(2, toMsecs);
    while (samples.Next())
        if (!visit(PointOf(SampleOfRow(samples))))
            return false;
    return samples.Result() == SQLITE_DONE;
}

std::array<QString, kSensorCount> SensorNamesDuring(sqlite3* db, qint64 fromMsecs, qint64 toMsecs)
{
    std::array<QString, kSensorCount> within, before, after;
    // The names in force at the range's start, every change within it, and the first change
    // after it (for a sensor named only later).
    SqliteStatement select(db, "SELECT t, n1, n2, n3, n4, n5 FROM names WHERE t >= coalesce("
                               "(SELECT max(t) FROM names WHERE t <= ?1), ?1) ORDER BY t");
    select.Bind(1, fromMsecs);
    while (select.Next()) {
        const qint64 t = select.Int(0);
        for (int i = 0; i < kSensorCount; ++i) {
            const QString name = select.Text(1 + i);
            if (!IsName(name))
                continue;
            // Of the changes after the range, only the first one sets after; within keeps
            // overwriting, so the newest change up to toMsecs wins.
            if (t > toMsecs) {
                if (after[i].isEmpty())
                    after[i] = name;
            } else {
                within[i] = name;
            }
        }
    }
    // Earlier names only when the range has none.
    SqliteStatement earlier(db, "SELECT n1, n2, n3, n4, n5 FROM names WHERE t < ?1 ORDER BY t");
    earlier.Bind(1, fromMsecs);
    // Rows come oldest first, so before ends up holding each sensor's newest name earlier than the
    // range.
    while (earlier.Next())
        for (int i = 0; i < kSensorCount; ++i)
            if (const QString name = earlier.Text(i); IsName(name))
                before[i] = name;
    // The fallback order is the name before the range, then the name after it; a sensor never
    // named stays empty.
    for (int i = 0; i < kSensorCount; ++i)
        if (within[i].isEmpty())
            within[i] = !before[i].isEmpty() ? before[i] : after[i];
    return within;
}

HistoryReadConnection::HistoryReadConnection(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    // On failure the error text is read before the handle is closed, and db_ is left null so Db()
    // reports the failure.
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return;
    }
    // Waits up to 2000 ms for a lock held by the writing connection before a statement gives up
    // busy.
    sqlite3_busy_timeout(db_, 2000);
    // A small cache: a year is read once, hour by hour.
    sqlite3_exec(db_, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
}

HistoryReadConnection::~HistoryReadConnection()
{
    // db_ is null after a failed open; sqlite3_close_v2 accepts a null handle.
    sqlite3_close_v2(db_);
}

} // namespace koldan::history
