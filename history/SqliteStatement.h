// A thin owner of one prepared SQLite statement: bind by position, step, read columns.
#pragma once

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace koldan::history {

// Owns one prepared statement for its whole lifetime and finalizes it on destruction; copying is
// deleted, so it is finalized only once.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql)
    {
        // With no database the statement stays null: Prepared is false, Next returns false, and
        // Result keeps SQLITE_MISUSE.
        if (db)
            result_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~SqliteStatement() { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Prepared() const { return statement_ != nullptr; }
    int Result() const { return result_; }

    // Parameter indices start at 1, as in SQLite.
    SqliteStatement& Bind(int index, qint64 value)
    {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    SqliteStatement& BindNull(int index)
    {
        sqlite3_bind_null(statement_, index);
        return *this;
    }
    SqliteStatement& Bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local utf8 array may be destroyed
        // as soon as this returns.
        sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& Bind(int index, const QByteArray& blob)
    {
        sqlite3_bind_blob(statement_, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }

    // True while a row is there; Result() tells SQLITE_DONE from a failure afterwards.
    bool Next()
    {
        if (!statement_)
            return false;
        result_ = sqlite3_step(statement_);
        return result_ == SQLITE_ROW;
    }
    // Runs a statement that returns no rows; true when it succeeded.
    bool Run()
    {
        // Steps past any rows, so the result is true only when the statement ran through to
        // SQLITE_DONE.
        while (Next()) {
        }
        return result_ == SQLITE_DONE;
    }

    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    qint64 Int(int column) const { return sqlite3_column_int64(statement_, column); }
    QString Text(int column) const
    {
        // Valid only after Next returned true; the text pointer is fetched before its byte count,
        // so the count matches the text that was returned.
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
            sqlite3_column_bytes(statement_, column));
    }
    QByteArray Blob(int column) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return QByteArray(data, sqlite3_column_bytes(statement_, column));
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    int result_ = SQLITE_MISUSE;
};

} // namespace koldan::history
