#include "history/HistoryStore.h"

#include "history/HistoryQueries.h"
#include "history/MinuteChunk.h"
#include "history/SqliteStatement.h"

#include <QFile>
#include <map>
#include <sqlite3.h>

namespace koldan::history {

namespace {

// Readings are small whole numbers (tenths, rpm, percent, MHz): SQLite stores each in one
// or two bytes, an absent one as NULL in none.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS samples(t INTEGER PRIMARY KEY, s1, s2, s3, s4, s5, front_fan, rear_fan,
    cpu_load, cpu_mhz, state, level, pending);
CREATE TABLE IF NOT EXISTS hours(t INTEGER PRIMARY KEY, minutes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS gaps(start INTEGER PRIMARY KEY, finish INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS names(t INTEGER PRIMARY KEY, n1, n2, n3, n4, n5);
)";

qint64 FloorTo(qint64 msecs, qint64 step)
{
    const qint64 rest = msecs % step;
    return rest < 0 ? msecs - rest - step : msecs - rest;
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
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
        begun_ = result != SQLITE_OK;
        return result;
    }

private:
    sqlite3* db_;
    bool begun_ = false;
};

} // namespace

HistoryStore::HistoryStore(QString path, HistoryLimits limits)
    : path_(std::move(path)), limits_(limits)
{
    if (!OpenFile() && QFile::exists(path_)) {
        SetAside(lastError_);
        OpenFile();
    }
}

HistoryStore::~HistoryStore()
{
    Close();
}

std::optional<QString> HistoryStore::TakeSetAsideNotice()
{
    return std::exchange(setAside_, std::nullopt);
}

bool HistoryStore::OpenFile()
{
    const QByteArray file = QFile::encodeName(path_);
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // WAL: a commit is one append to the log, and a kill at any moment leaves either the
    // transaction whole or not at all. NORMAL sync: a crash of the program loses nothing
    // committed; only a power loss may lose the last commits, never the file.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
        !Exec("PRAGMA journal_size_limit=4194304") ||
        // A small page cache (KiB): the program sits in the tray for months.
        !Exec("PRAGMA cache_size=-256") || !Exec(kSchema)) {
        Close();
        return false;
    }
    SqliteStatement check(db_, "PRAGMA quick_check");
    if (!check.Next() || check.Text(0) != QLatin1String("ok")) {
        lastError_ = check.Prepared() ? check.Text(0) : QString::fromUtf8(sqlite3_errmsg(db_));
        Close();
        return false;
    }
    // The newest sample, or after a long absence the newest minute: the next sample after a
    // silence opens a gap from there.
    lastSample_.reset();
    SqliteStatement last(db_, "SELECT t FROM samples ORDER BY t DESC LIMIT 1");
    SqliteStatement lastHour(db_, "SELECT t, minutes FROM hours ORDER BY t DESC LIMIT 1");
    if (last.Next()) {
        lastSample_ = last.Int(0);
    } else if (lastHour.Next()) {
        const auto minutes = DecodeHour(lastHour.Int(0), lastHour.Blob(1));
        if (minutes && !minutes->empty())
            lastSample_ = minutes->back().msecs + kMinuteMsecs - 1;
    }
    SqliteStatement names(db_, "SELECT n1, n2, n3, n4, n5 FROM names ORDER BY t DESC LIMIT 1");
    if (names.Next())
        for (int i = 0; i < kSensorCount; ++i)
            lastNames_[i] = names.Text(i);
    rolledUpTo_ = 0;
    return true;
}

void HistoryStore::Close()
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void HistoryStore::SetAside(const QString& reason)
{
    Close();
    const QString broken = path_ + QStringLiteral(".broken");
    QFile::remove(broken);
    QFile::remove(broken + QStringLiteral("-wal"));
    // The log belongs to the damaged file: it goes with it, never into the new one.
    const bool moved = QFile::rename(path_, broken);
    QFile::rename(path_ + QStringLiteral("-wal"), broken + QStringLiteral("-wal"));
    QFile::remove(path_ + QStringLiteral("-shm"));
    lastError_ = reason;
    if (moved)
        setAside_ = broken;
    lastSample_.reset();
    lastNames_ = {};
}

bool HistoryStore::Exec(const char* sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK)
        lastError_ = QString::fromUtf8(message ? message : sqlite3_errstr(result));
    sqlite3_free(message);
    return result == SQLITE_OK;
}

bool HistoryStore::Fail(int result)
{
    lastError_ = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
    if (result == SQLITE_CORRUPT || result == SQLITE_NOTADB) {
        SetAside(lastError_);
        OpenFile();
    }
    return false;
}

bool HistoryStore::Append(const HistorySample& sample)
{
    return Append(std::vector<HistorySample>{sample});
}

bool HistoryStore::Append(const std::vector<HistorySample>& samples)
{
    if (!db_ || samples.empty())
        return false;
    const auto lastBefore = lastSample_;
    const auto namesBefore = lastNames_;
    {
        Transaction transaction(db_);
        if (!transaction.Begun())
            return Fail(sqlite3_errcode(db_));
        for (const HistorySample& sample : samples)
            if (!AppendOne(sample)) {
                lastSample_ = lastBefore;
                lastNames_ = namesBefore;
                return Fail(sqlite3_errcode(db_));
            }
        if (const int result = transaction.Commit(); result != SQLITE_OK) {
            lastSample_ = lastBefore;
            lastNames_ = namesBefore;
            return Fail(result);
        }
    }
    return RollUp(samples.back().msecs);
}

bool HistoryStore::AppendOne(const HistorySample& sample)
{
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
    SqliteStatement insert(
        db_, "INSERT OR IGNORE INTO samples VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
             "?10, ?11, ?12, ?13)");
    insert.Bind(1, sample.msecs);
    for (int s = 0; s < kSeriesCount; ++s) {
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
    if (!db_ || !lastSample_ || msecs <= *lastSample_)
        return false;
    SqliteStatement gap(db_,
                        "INSERT INTO gaps(start, finish) VALUES(?1, ?2) "
                        "ON CONFLICT(start) DO UPDATE SET finish = max(finish, excluded.finish)");
    if (!gap.Bind(1, *lastSample_).Bind(2, msecs).Run())
        return Fail(gap.Result());
    return true;
}

bool HistoryStore::RollUp(qint64 nowMsecs)
{
    if (!db_)
        return false;
    const qint64 cutoff = FloorTo(nowMsecs - limits_.fullResolutionMsecs, kMinuteMsecs);
    if (cutoff <= rolledUpTo_)
        return true;
    Transaction transaction(db_);
    if (!transaction.Begun() || !RollUpInTransaction(nowMsecs))
        return Fail(sqlite3_errcode(db_));
    if (const int result = transaction.Commit(); result != SQLITE_OK)
        return Fail(result);
    rolledUpTo_ = cutoff;
    return true;
}

bool HistoryStore::RollUpInTransaction(qint64 nowMsecs)
{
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
    const qint64 oldest = nowMsecs - limits_.keepMsecs;
    SqliteStatement dropSamples(db_, "DELETE FROM samples WHERE t < ?1");
    SqliteStatement dropHours(db_, "DELETE FROM hours WHERE t < ?1");
    SqliteStatement dropGaps(db_, "DELETE FROM gaps WHERE finish < ?1");
    // The names in force at the year's start stay: they name its first minutes.
    SqliteStatement dropNames(db_, "DELETE FROM names WHERE t < (SELECT max(t) FROM names "
                                   "WHERE t <= ?1)");
    return dropSamples.Bind(1, cutoff).Run() &&
           dropHours.Bind(1, FloorTo(oldest, kHourMsecs)).Run() && dropGaps.Bind(1, oldest).Run() &&
           dropNames.Bind(1, oldest).Run();
}

bool HistoryStore::WriteMinutes(const std::vector<HistoryPoint>& minutes)
{
    if (!db_)
        return false;
    Transaction transaction(db_);
    if (!transaction.Begun() || !WriteMinutesInTransaction(minutes))
        return Fail(sqlite3_errcode(db_));
    if (const int result = transaction.Commit(); result != SQLITE_OK)
        return Fail(result);
    return true;
}

bool HistoryStore::WriteMinutesInTransaction(const std::vector<HistoryPoint>& minutes)
{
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
    ReadRange(db_, fromMsecs, toMsecs, [&visit](const HistoryPoint& point) {
        visit(point);
        return true;
    });
}

std::vector<Gap> HistoryStore::Gaps(qint64 fromMsecs, qint64 toMsecs) const
{
    std::vector<Gap> gaps;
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
