// The history file's opening, its faults and the setting aside of a damaged one.
#include "history/HistoryStore.h"
#include "history/MinuteChunk.h"
#include "history/SqliteStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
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

} // namespace koldan::history
