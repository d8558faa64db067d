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
class QWidget;

namespace koldan {

class LogFile;

class LogSizeReminder {
public:
    using Clock = std::function<QDateTime()>;
    using PostStatus = std::function<void(const QString& text)>;

    // modalDialogOpen is shared with the other modal dialogs of the window: while one is
    // open, the operation log is not offered for clearing. The owner parents the dialog.
    LogSizeReminder(LogFile& operationLog, LogFile& errorLog, bool& modalDialogOpen,
                    PostStatus postStatus, QWidget* owner);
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

    LogFile& operationLog_;
    LogFile& errorLog_;
    bool& modalDialogOpen_;
    PostStatus postStatus_;
    QWidget* owner_;
    Clock clock_;
    std::unique_ptr<QTimer> dailyTrim_; // not the owner's child: it goes with this object
    // Cleared when this object goes while its dialog is still open (the window closing
    // from inside the dialog's loop): what runs after the dialog must then touch nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace koldan
