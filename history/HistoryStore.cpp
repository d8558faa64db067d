/*
 * The write side of the history store and its queries on the store's own connection. Every change
 * goes through Write, which reopens the file when due, runs a body inside one BEGIN IMMEDIATE
 * transaction, and passes the result to Settle. Append stores samples, gap extensions and name
 * changes. It then calls RollUp, which turns samples older than the full-resolution window into
 * per-hour chunks of minutes and deletes what lies beyond the keep time. lastSample_, lastNames_
 * and rolledUpTo_ mirror the file in memory and are only advanced by writes that committed.
 */
#include "history/HistoryStore.h"

#include "history/HistoryQueries.h"
#include "history/MinuteChunk.h"
#include "history/SqliteStatement.h"

#include <map>
#include <sqlite3.h>

namespace koldan::history {

namespace {

// Floors toward minus infinity: 61,000 with a 60,000 step gives 60,000, and -1 gives -60,000.
qint64 FloorTo(qint64 msecs, qint64 step)
{
    const qint64 rest = msecs % step;
    return rest < 0 ? msecs - rest - step : msecs - rest;
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at BEGIN, so a busy file fails here rather than partway
    // through the body.
    explicit Transaction(sqlite3* db) : db_(db)
    {
        begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        if (begun_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Begun() const { return begun_; }
    int Commit()
    {
        const int result = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        // A failed COMMIT leaves begun_ set, so the destructor still rolls the transaction back.
        begun_ = result != SQLITE_OK;
        return result;
    }

private:
    sqlite3* db_;
    bool begun_ = false;
};

} // namespace

bool HistoryStore::Write(const std::function<bool()>& body)
{
    if (!ReopenWhenDue())
        return false;
    int result = SQLITE_OK;
    {
        Transaction transaction(db_);
        // A body that fails without an SQLite error code is given SQLITE_ERROR, so the result
        // never reads as success.
        if (!transaction.Begun() || !body())
            result = sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errcode(db_) : SQLITE_ERROR;
        else
            result = transaction.Commit();
        if (result != SQLITE_OK)
            lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
    } // rolled back here, on the connection it began on
    return Settle(result);
}

bool HistoryStore::Append(const HistorySample& sample)
{
    return Append(std::vector<HistorySample>{sample});
}

bool HistoryStore::Append(const std::vector<HistorySample>& samples)
{
    if (samples.empty())
        return false;
    // Saved so the in-memory state can be restored when the transaction rolls back.
    const auto lastBefore = lastSample_;
    const auto namesBefore = lastNames_;
    const unsigned opensBefore = opens_;
    const bool written = Write([&] {
        for (const HistorySample& sample : samples)
            if (!AppendOne(sample))
                return false;
        return true;
    });
    if (!written) {
        // Nothing of it was kept (or the file began anew).
        if (opens_ == opensBefore) {
            lastSample_ = lastBefore;
            lastNames_ = namesBefore;
        }
        return false;
    }
    // Rolls up against the newest appended time; RollUp returns at once until the cutoff passes a
    // new minute.
    return RollUp(samples.back().msecs);
}

bool HistoryStore::AppendOne(const HistorySample& sample)
{
    // A repeated time counts as success, so the rest of a batch is still written.
    if (lastSample_ && sample.msecs == *lastSample_)
        return true; // the same answer again
    // A clock set back is not a reason to lose readings: they are kept at the times they
    // carry (a minute already rolled up takes them in at the next roll-up).
    if (lastSample_ && sample.msecs - *lastSample_ > limits_.gapAfterMsecs) {
        // Extends the gap a silence opened, or records the time the program was not running.
        SqliteStatement gap(db_, "INSERT INTO gaps(start, finish) VALUES(?1, ?2) "
                                 "ON CONFLICT(start) DO UPDATE SET finish = excluded.finish");
        if (!gap.Bind(1, *lastSample_).Bind(2, sample.msecs).Run())
            return false;
    }
    // OR IGNORE keeps a row already stored at the same time.
    SqliteStatement insert(
        db_, "INSERT OR IGNORE INTO samples VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
             "?10, ?11, ?12, ?13)");
    insert.Bind(1, sample.msecs);
    for (int s = 0; s < kSeriesCount; ++s) {
        // Values are stored as rounded integers; kNoValue becomes NULL.
        if (HasValue(sample.values[s]))
            insert.Bind(2 + s, qint64(std::llround(sample.values[s])));
        else
            insert.BindNull(2 + s);
    }
    insert.Bind(11, sample.stateCode)
        .Bind(12, sample.level)
        .Bind(13, qint64(sample.shutdownPending));
    if (!insert.Run())
        return false;
    // A names row is written only on a change, keyed by the sample's time.
    if (sample.sensorNames != lastNames_) {
        SqliteStatement names(db_, "INSERT OR REPLACE INTO names VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        names.Bind(1, sample.msecs);
        for (int i = 0; i < kSensorCount; ++i)
            names.Bind(2 + i, sample.sensorNames[i]);
        if (!names.Run())
            return false;
        lastNames_ = sample.sensorNames;
    }
    lastSample_ = sample.msecs;
    return true;
}

bool HistoryStore::MarkSilent(qint64 msecs)
{
    // Silence is recorded only after a known sample and only at a later time.
    if (!db_ || !lastSample_ || msecs <= *lastSample_)
        return false;
    const qint64 from = *lastSample_;
    return Write([&] {
        SqliteStatement gap(db_,
                            "INSERT INTO gaps(start, finish) VALUES(?1, ?2) ON "
                            "CONFLICT(start) DO UPDATE SET finish = max(finish, excluded.finish)");
        return gap.Bind(1, from).Bind(2, msecs).Run();
    });
}

bool HistoryStore::RollUp(qint64 nowMsecs)
{
    if (!db_)
        return false;
    // With a 48-hour window, a now of 48 h 00 min 30 s gives 0 min 30 s, floored to 0.
    const qint64 cutoff = FloorTo(nowMsecs - limits_.fullResolutionMsecs, kMinuteMsecs);
    if (cutoff <= rolledUpTo_)
        return true;
    if (!Write([&] { return RollUpInTransaction(nowMsecs); }))
        return false;
    // Advanced only after the transaction committed, so a failed roll-up is tried again on the
    // next call.
    rolledUpTo_ = cutoff;
    return true;
}

bool HistoryStore::RollUpInTransaction(qint64 nowMsecs)
{
    // The cutoff is computed the same way as in RollUp. Samples before it are read, merged into
    // the hour chunks, and only then deleted in the same transaction.
    const qint64 cutoff = FloorTo(nowMsecs - limits_.fullResolutionMsecs, kMinuteMsecs);
    std::vector<HistorySample> old;
    SqliteStatement select(db_, "SELECT * FROM samples WHERE t < ?1 ORDER BY t");
    select.Bind(1, cutoff);
    while (select.Next())
        old.push_back(SampleOfRow(select));
    if (select.Result() != SQLITE_DONE)
        return false;
    if (!WriteMinutesInTransaction(RollUpToMinutes(old)))
        return false;
    // Hours are cut at the floor of the oldest time kept, so the hour containing it survives
    // whole.
    const qint64 oldest = nowMsecs - limits_.keepMsecs;
    SqliteStatement dropSamples(db_, "DELETE FROM samples WHERE t < ?1");
    SqliteStatement dropHours(db_, "DELETE FROM hours WHERE t < ?1");
    SqliteStatement dropGaps(db_, "DELETE FROM gaps WHERE finish < ?1");
    // The names in force at the year's start stay: they name its first minutes.
    SqliteStatement dropNames(db_, "DELETE FROM names WHERE t < (SELECT max(t) FROM names "
                                   "WHERE t <= ?1)");
    // The && chain stops at the first failed statement, and Write then rolls everything back.
    return dropSamples.Bind(1, cutoff).Run() &&
           dropHours.Bind(1, FloorTo(oldest, kHourMsecs)).Run() && dropGaps.Bind(1, oldest).Run() &&
           dropNames.Bind(1, oldest).Run();
}

bool HistoryStore::WriteMinutes(const std::vector<HistoryPoint>& minutes)
{
    return Write([&] { return WriteMinutesInTransaction(minutes); });
}

bool HistoryStore::WriteMinutesInTransaction(const std::vector<HistoryPoint>& minutes)
{
    // Minutes are grouped by hour start and then by minute start; two entries for one minute are
    // merged.
    std::map<qint64, std::map<qint64, HistoryPoint>> hours;
    for (const HistoryPoint& minute : minutes) {
        auto& hour = hours[FloorTo(minute.msecs, kHourMsecs)];
        auto [at, added] = hour.try_emplace(minute.msecs, minute);
        if (!added)
            at->second = MergeMinutes(at->second, minute);
    }
    for (auto& [hourStart, added] : hours) {
        SqliteStatement read(db_, "SELECT minutes FROM hours WHERE t = ?1");
        read.Bind(1, hourStart);
        // A chunk already stored for the hour is decoded and merged with the new minutes before
        // the hour is rewritten whole.
        if (read.Next()) {
            // A chunk that does not decode is lost; the hour starts again from these minutes.
            if (const auto stored = DecodeHour(hourStart, read.Blob(0)))
                for (const HistoryPoint& minute : *stored) {
                    auto [at, isNew] = added.try_emplace(minute.msecs, minute);
                    if (!isNew)
                        at->second = MergeMinutes(minute, at->second);
                }
        } else if (read.Result() != SQLITE_DONE) {
            return false;
        }
        std::vector<HistoryPoint> merged;
        // The map keeps minutes in start order, so each chunk is encoded sorted.
        for (const auto& [start, minute] : added)
            merged.push_back(minute);
        SqliteStatement write(db_, "INSERT OR REPLACE INTO hours VALUES(?1, ?2)");
        if (!write.Bind(1, hourStart).Bind(2, EncodeHour(hourStart, merged)).Run())
            return false;
    }
    return true;
}

void HistoryStore::Read(qint64 fromMsecs, qint64 toMsecs,
                        const std::function<void(const HistoryPoint&)>& visit) const
{
    // Every point is visited; the read's own failure is not reported to the caller.
    ReadRange(db_, fromMsecs, toMsecs, [&visit](const HistoryPoint& point) {
        visit(point);
        return true;
    });
}

std::vector<Gap> HistoryStore::Gaps(qint64 fromMsecs, qint64 toMsecs) const
{
    std::vector<Gap> gaps;
    // A gap is returned when it overlaps the range: it finishes at or after from and starts at or
    // before to.
    SqliteStatement select(db_, "SELECT start, finish FROM gaps WHERE finish >= ?1 AND start <= ?2 "
                                "ORDER BY start");
    select.Bind(1, fromMsecs).Bind(2, toMsecs);
    while (select.Next())
        gaps.push_back({select.Int(0), select.Int(1)});
    return gaps;
}

std::array<QString, kSensorCount> HistoryStore::SensorNamesAt(qint64 msecs) const
{
    std::array<QString, kSensorCount> names;
    // Sorts the changes at or before msecs first, newest of them first, then later ones oldest
    // first. With rows at 100 and 200, msecs 150 picks 100, and msecs 50 also picks 100; an empty
    // table gives empty names.
    SqliteStatement select(db_, "SELECT n1, n2, n3, n4, n5 FROM names ORDER BY t <= ?1 DESC, "
                                "CASE WHEN t <= ?1 THEN -t ELSE t END LIMIT 1");
    select.Bind(1, msecs);
    if (select.Next())
        for (int i = 0; i < kSensorCount; ++i)
            names[i] = select.Text(i);
    return names;
}

std::array<QString, kSensorCount> HistoryStore::SensorNamesDuring(qint64 fromMsecs,
                                                                  qint64 toMsecs) const
{
    return history::SensorNamesDuring(db_, fromMsecs, toMsecs);
}

} // namespace koldan::history
