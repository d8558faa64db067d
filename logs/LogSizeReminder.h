// The once-a-run look at the logs' sizes: a large error log is trimmed silently, a large
// operation log is offered for clearing unless the user asked to be reminded later. The
// error log's trim also runs once a day: a lasting warning adds a record every evaluation,
// and the program may run for months.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace koldan {

class LogFile;
class Prompts;

class LogSizeReminder {
public:
    using Clock = std::function<QDateTime()>;
    using PostStatus = std::function<void(const QString& text)>;

    // modalDialogOpen is shared with the other dialogs of the window: while one is open, the
    // operation log is not offered for clearing; it is set from the offer to its answer.
    // prompts asks the user whether to clear a large log.
    LogSizeReminder(LogFile& operationLog, LogFile& errorLog, bool& modalDialogOpen,
                    PostStatus postStatus, Prompts& prompts);
    ~LogSizeReminder();
    LogSizeReminder(const LogSizeReminder&) = delete;
    LogSizeReminder& operator=(const LogSizeReminder&) = delete;

    void CheckLogSizes();
    // A large error log loses its oldest quarter.
    void TrimErrorLog();
    // Shorter than a day for tests.
    void SetTrimInterval(int milliseconds);
    // Replaces the local clock (the default is the current local date and time).
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    static constexpr int kErrorLogLimitKB = 50;
    static constexpr int kOperationLogLimitKB = 500;
    static constexpr int kTrimPercent = 25;
    static constexpr int kTrimIntervalMs = 24 * 60 * 60 * 1000;

private:
    bool ReminderDue() const;
    void OfferClearing();
    void Answered(bool clear);

    LogFile& operationLog_;
    LogFile& errorLog_;
    bool& modalDialogOpen_;
    PostStatus postStatus_;
    Prompts& prompts_;
    Clock clock_;
    std::unique_ptr<QTimer> dailyTrim_; // not the owner's child: it goes with this object
    // Cleared when this object goes while the question is still open (the window closing
    // while the user is asked): an answer that comes after must then touch nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace koldan
