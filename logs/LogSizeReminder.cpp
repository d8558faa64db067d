#include "logs/LogSizeReminder.h"

#include "logs/DateTimeValue.h"
#include "logs/LogFile.h"
#include "logs/NextRemind.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"
#include "settings/SettingsKey.h"

#include <QTimer>
#include <cmath>

namespace koldan {

LogSizeReminder::LogSizeReminder(LogFile& operationLog, LogFile& errorLog, bool& modalDialogOpen,
                                 PostStatus postStatus, Prompts& prompts)
    : operationLog_(operationLog), errorLog_(errorLog), modalDialogOpen_(modalDialogOpen),
      postStatus_(std::move(postStatus)), prompts_(prompts),
      clock_([] { return QDateTime::currentDateTime(); }), dailyTrim_(std::make_unique<QTimer>())
{
    dailyTrim_->setTimerType(Qt::VeryCoarseTimer);
    dailyTrim_->setInterval(kTrimIntervalMs);
    QObject::connect(dailyTrim_.get(), &QTimer::timeout, dailyTrim_.get(),
                     [this] { TrimErrorLog(); });
    dailyTrim_->start();
}

LogSizeReminder::~LogSizeReminder()
{
    *alive_ = false;
}

void LogSizeReminder::SetTrimInterval(int milliseconds)
{
    dailyTrim_->start(milliseconds);
}

void LogSizeReminder::TrimErrorLog()
{
    if (errorLog_.SizeInKB() > kErrorLogLimitKB)
        Guarded([this] { errorLog_.TrimOldest(kTrimPercent); });
}

void LogSizeReminder::CheckLogSizes()
{
    TrimErrorLog();
    if (operationLog_.SizeInKB() <= kOperationLogLimitKB || modalDialogOpen_)
        return;
    bool due = false;
    // A stored date of the wrong form is reported and left as it is; no dialog this run.
    if (Guarded([this, &due] { due = ReminderDue(); }) && due)
        Guarded([this] { OfferClearing(); });
}

bool LogSizeReminder::ReminderDue() const
{
    const double now = ToDateTimeValue(clock_());
    const std::optional<double> next = ReadNextRemind();
    if (!next)
        return true;
    // Eight bytes that hold no number are no date either: told like a value of the wrong
    // type, rather than read as "never" and silencing the reminder for good.
    if (!std::isfinite(*next))
        throw SettingsError("Invalid data type for 'Next Remind'");
    // A negative date is the user's "Never".
    return *next >= 0.0 && *next < now;
}

void LogSizeReminder::OfferClearing()
{
    modalDialogOpen_ = true;
    try {
        prompts_.AskToClearOperationLog(operationLog_.SizeInKB(), clock_,
                                        [this, alive = alive_](bool clear) {
                                            if (*alive)
                                                Answered(clear);
                                        });
    } catch (...) {
        // No question is open, or the other dialogs would stay locked out for the run.
        modalDialogOpen_ = false;
        throw;
    }
}

void LogSizeReminder::Answered(bool clear)
{
    modalDialogOpen_ = false;
    Guarded([this, clear] {
        if (!clear) {
            postStatus_(QStringLiteral("Log clear canceled"));
            return;
        }
        operationLog_.Remove();
        postStatus_(QStringLiteral("Log Cleared"));
    });
}

} // namespace koldan
