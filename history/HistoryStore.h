// The history of the unit's readings in an SQLite file (write-ahead log): every sample for
// the last 48 hours, per-minute minimum, mean and maximum for a year, and the gaps between.
#pragma once

#include "history/HistorySample.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

namespace koldan::history {

struct HistoryLimits {
    qint64 fullResolutionMsecs = 48LL * 3600 * 1000;
    qint64 keepMsecs = 365LL * 24 * 3600 * 1000;
    // A longer silence between two samples is a gap (the unit is polled every 3 s).
    qint64 gapAfterMsecs = 10'000;
    // A file that cannot be opened (no room, no permission) is tried again after this long.
    qint64 retryMsecs = 30'000;
    // Damaged files set aside that are kept; an older one goes beyond these.
    int setAsideKept = 3;
};

class HistoryStore {
public:
    // Opens the file, or begins a new one. A file SQLite finds damaged is renamed
    // "<name>.broken-<time>" (TakeSetAsideNotice tells it once) and a new one begins. Any
    // other trouble (a full disk, no permission, tables of another shape) leaves the file as
    // it is: nothing is written until it clears, and Fault() tells why.
    explicit HistoryStore(QString path, HistoryLimits limits = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    bool IsOpen() const { return db_ != nullptr; }
    const QString& Path() const { return path_; }
    QString LastError() const { return lastError_; }
    // Why the history is not being written now, for the user; std::nullopt while it is.
    const std::optional<QString>& Fault() const { return fault_; }
    // The path a damaged file was set aside under, once; then std::nullopt.
    std::optional<QString> TakeSetAsideNotice();

    // Each call is one transaction: once it returns true the samples survive a crash of the
    // program. Samples come in time order (a clock set back keeps its readings at the times
    // they carry); older ones are rolled up as time passes.
    bool Append(const HistorySample& sample);
    bool Append(const std::vector<HistorySample>& samples);
    // The unit did not answer up to this time: a gap from the last sample on.
    bool MarkSilent(qint64 msecs);
    // Samples older than the full-resolution window become minutes; what is older than the
    // year goes. Append runs it once a minute.
    bool RollUp(qint64 nowMsecs);
    // Minutes added to the hours they belong to (merged with minutes already there).
    bool WriteMinutes(const std::vector<HistoryPoint>& minutes);

    // Minutes and samples that touch [from, to], in time order.
    void Read(qint64 fromMsecs, qint64 toMsecs,
              const std::function<void(const HistoryPoint&)>& visit) const;
    std::vector<Gap> Gaps(qint64 fromMsecs, qint64 toMsecs) const;
    // The sensors' names as they were at that time (the first known when earlier).
    std::array<QString, kSensorCount> SensorNamesAt(qint64 msecs) const;
    // The names a range is shown with, the same whatever its span (HistoryQueries.h).
    std::array<QString, kSensorCount> SensorNamesDuring(qint64 fromMsecs, qint64 toMsecs) const;
    std::optional<qint64> LastSampleMsecs() const { return lastSample_; }

private:
    bool OpenFile();
    bool RefuseOpen(int result);
    bool ReopenWhenDue();
    void Close();
    void SetAside(const QString& reason);
    void DropOldSetAsides() const;
    int Exec(const char* sql);
    bool CheckShape();
    // Runs body in one transaction; the connection is only replaced after it has ended.
    bool Write(const std::function<bool()>& body);
    bool Settle(int result);
    QString Reason(int result) const;
    bool AppendOne(const HistorySample& sample);
    bool WriteMinutesInTransaction(const std::vector<HistoryPoint>& minutes);
    bool RollUpInTransaction(qint64 nowMsecs);

    QString path_;
    HistoryLimits limits_;
    sqlite3* db_ = nullptr;
    QString lastError_;
    std::optional<QString> setAside_;
    std::optional<QString> fault_;
    bool damaged_ = false;
    qint64 lastOpenAttempt_ = 0;
    unsigned opens_ = 0; // tells whether a failed write left the same connection behind
    std::optional<qint64> lastSample_;
    std::array<QString, kSensorCount> lastNames_;
    qint64 rolledUpTo_ = 0; // samples before this time are minutes already
};

} // namespace koldan::history
