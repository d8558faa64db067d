#include "history/HistoryStore.h"

#include "history/MinuteChunk.h"
#include "history/SqliteStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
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

bool IsDamage(int result)
{
    const int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

qint64 SteadyMsecs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 FloorTo(qint64 msecs, qint64 step)
{
    const qint64 rest = msecs % step;
    return rest < 0 ? msecs - rest - step : msecs - rest;
}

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
    // Only a file SQLite calls damaged is set aside: a full disk or a missing permission
    // says nothing about the history in it.
    if (!OpenFile() && damaged_) {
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
    lastOpenAttempt_ = SteadyMsecs();
    damaged_ = false;
    ++opens_;
    const QByteArray file = QFile::encodeName(path_);
    if (const int result = sqlite3_open_v2(file.constData(), &db_,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        result != SQLITE_OK)
        return RefuseOpen(result);
    // SQLite opens a file it may not write for reading without a word.
    if (sqlite3_db_readonly(db_, "main") == 1)
        return RefuseOpen(SQLITE_READONLY);
    sqlite3_busy_timeout(db_, 2000);
    // WAL: a commit is one append to the log, and a kill at any moment leaves either the
    // transaction whole or not at all. NORMAL sync: a crash of the program loses nothing
    // committed; only a power loss may lose the last commits, never the file.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                            "PRAGMA journal_size_limit=4194304",
                            // A small page cache (KiB): the program sits in the tray for months.
                            "PRAGMA cache_size=-256", kSchema}) {
        if (const int result = Exec(sql); result != SQLITE_OK)
            return RefuseOpen(result);
    }
    {
        SqliteStatement check(db_, "PRAGMA quick_check");
        if (!check.Next()) {
            lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
            return RefuseOpen(sqlite3_errcode(db_));
        }
        if (check.Text(0) != QLatin1String("ok")) {
            lastError_ = check.Text(0);
            return RefuseOpen(SQLITE_CORRUPT);
        }
    }
    if (!CheckShape())
        return false;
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
    fault_.reset();
    return true;
}

// Tables of the same names made by something else: the file is not ours to change.
bool HistoryStore::CheckShape()
{
    for (const char* sql :
         {"SELECT t, s1, s2, s3, s4, s5, front_fan, rear_fan, cpu_load, cpu_mhz, state, level, "
          "pending FROM samples",
          "SELECT t, minutes FROM hours", "SELECT start, finish FROM gaps",
          "SELECT t, n1, n2, n3, n4, n5 FROM names"}) {
        SqliteStatement shape(db_, sql);
        if (!shape.Prepared()) {
            lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
            Close();
            fault_ = QStringLiteral("the file holds tables of another shape (%1)").arg(lastError_);
            return false;
        }
    }
    return true;
}

bool HistoryStore::RefuseOpen(int result)
{
    if (db_ && lastError_.isEmpty())
        lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
    if (lastError_.isEmpty())
        lastError_ = QString::fromUtf8(sqlite3_errstr(result));
    Close();
    damaged_ = IsDamage(result);
    if (!damaged_)
        fault_ = Reason(result);
    return false;
}

bool HistoryStore::ReopenWhenDue()
{
    if (db_)
        return true;
    if (SteadyMsecs() - lastOpenAttempt_ < limits_.retryMsecs)
        return false;
    lastError_.clear();
    if (OpenFile())
        return true;
    if (damaged_) {
        SetAside(lastError_);
        return OpenFile();
    }
    return false;
}

void HistoryStore::Close()
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void HistoryStore::SetAside(const QString& reason)
{
    Close();
    // Each damaged file keeps a name of its own: a later one never takes an earlier's place.
    const QString stem = path_ + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString broken = stem;
    for (int n = 2; QFile::exists(broken) || QFile::exists(broken + QStringLiteral("-wal")); ++n)
        broken = stem + QStringLiteral("-%1").arg(n);
    // The log belongs to the damaged file: it goes with it, never into the new one.
    const bool moved = QFile::rename(path_, broken);
    QFile::rename(path_ + QStringLiteral("-wal"), broken + QStringLiteral("-wal"));
    QFile::remove(path_ + QStringLiteral("-shm"));
    lastError_ = reason;
    if (moved) {
        setAside_ = broken;
        DropOldSetAsides();
    }
    lastSample_.reset();
    lastNames_ = {};
}

void HistoryStore::DropOldSetAsides() const
{
    const QFileInfo file(path_);
    QDir folder = file.dir();
    // The time stamp in the name sorts them oldest first.
    QStringList setAside =
        folder.entryList({file.fileName() + QStringLiteral(".broken-*")}, QDir::Files, QDir::Name);
    setAside.removeIf([](const QString& name) { return name.endsWith(QLatin1String("-wal")); });
    while (setAside.size() > std::max(limits_.setAsideKept, 1)) {
        const QString oldest = folder.filePath(setAside.takeFirst());
        QFile::remove(oldest);
        QFile::remove(oldest + QStringLiteral("-wal"));
    }
}

int HistoryStore::Exec(const char* sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK)
        lastError_ = QString::fromUtf8(message ? message : sqlite3_errstr(result));
    sqlite3_free(message);
    return result;
}

bool HistoryStore::Write(const std::function<bool()>& body)
{
    if (!ReopenWhenDue())
        return false;
    int result = SQLITE_OK;
    {
        Transaction transaction(db_);
        if (!transaction.Begun() || !body())
            result = sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errcode(db_) : SQLITE_ERROR;
        else
            result = transaction.Commit();
        if (result != SQLITE_OK)
            lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
    } // rolled back here, on the connection it began on
    return Settle(result);
}

bool HistoryStore::Settle(int result)
{
    if (result == SQLITE_OK) {
        fault_.reset();
        return true;
    }
    if (IsDamage(result)) {
        SetAside(lastError_);
        OpenFile();
    } else {
        fault_ = Reason(result);
    }
    return false;
}

QString HistoryStore::Reason(int result) const
{
    const QFileInfo file(path_);
    switch (result & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        if (!file.dir().exists())
            return QStringLiteral("the folder %1 does not exist").arg(file.absolutePath());
        if (file.exists() && !file.isWritable())
            return QStringLiteral("the file is read-only");
        if (!QFileInfo(file.absolutePath()).isWritable())
            return QStringLiteral("the folder %1 is read-only").arg(file.absolutePath());
        break;
    default:
        break;
    }
    return lastError_;
}

bool HistoryStore::Append(const HistorySample& sample)
{
    return Append(std::vector<HistorySample>{sample});
}

bool HistoryStore::Append(const std::vector<HistorySample>& samples)
{
    if (samples.empty())
        return false;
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
    const qint64 cutoff = FloorTo(nowMsecs - limits_.fullResolutionMsecs, kMinuteMsecs);
    if (cutoff <= rolledUpTo_)
        return true;
    if (!Write([&] { return RollUpInTransaction(nowMsecs); }))
        return false;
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
    return Write([&] { return WriteMinutesInTransaction(minutes); });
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
    if (!db_)
        return;
    SqliteStatement hours(db_, "SELECT t, minutes FROM hours WHERE t >= ?1 AND t <= ?2 ORDER BY t");
    hours.Bind(1, FloorTo(fromMsecs, kHourMsecs)).Bind(2, toMsecs);
    while (hours.Next()) {
        const auto minutes = DecodeHour(hours.Int(0), hours.Blob(1));
        if (!minutes)
            continue;
        for (const HistoryPoint& minute : *minutes)
            if (minute.msecs + kMinuteMsecs > fromMsecs && minute.msecs <= toMsecs)
                visit(minute);
    }
    SqliteStatement samples(db_, "SELECT * FROM samples WHERE t >= ?1 AND t <= ?2 ORDER BY t");
    samples.Bind(1, fromMsecs).Bind(2, toMsecs);
    while (samples.Next())
        visit(PointOf(SampleOfRow(samples)));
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

} // namespace koldan::history
