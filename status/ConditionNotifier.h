// What the desktop is told of the unit while the window may sit in the tray: one notification
// that follows the unit's condition from one status snapshot to the next.
#pragma once

#include "platform/DesktopNotification.h"
#include "status/StatusSnapshot.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <optional>

namespace koldan {

// The notification a snapshot calls for: titled with the state panel's text, its body what
// the status bar says with the sensor, reading and limit; none while all is normal.
std::optional<NotificationContent> DescribeCondition(const StatusSnapshot& snapshot);
// "3 min", "2 min 40 s", "45 s".
QString CountdownText(int seconds);

class ConditionNotifier final : public QObject {
    Q_OBJECT
public:
    // Milliseconds from any fixed point; tests step it.
    using Clock = std::function<qint64()>;
    // A condition that stays the same is shown anew at most this often.
    static constexpr qint64 kRefreshMs = 20000;

    explicit ConditionNotifier(QObject* parent = nullptr);
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // True while the user chose to ignore warnings: a warning is then not announced. What
    // the user cannot ignore is still told: a critical condition, a count-down, a silent unit.
    void SetWarningsIgnored(std::function<bool()> ignored)
    {
        warningsIgnored_ = std::move(ignored);
    }

    // After every status evaluation, and whenever the unit has stopped answering.
    void Follow(const StatusSnapshot& snapshot);
    // The control centre closes: a condition on screen is replaced by the notice that the
    // unit is no longer watched (a pending shutdown: that it is cancelled). Once the computer
    // has been asked to power off, closing cancels nothing and what is shown is withdrawn.
    void ControlCentreClosing(bool poweringOff = false);

private:
    void ShowNow(const NotificationContent& content);

    NotificationSlot slot_;
    Clock clock_;
    std::function<bool()> warningsIgnored_;
    QElapsedTimer sinceStart_;
    std::optional<NotificationContent> shown_;
    qint64 shownAtMs_ = 0;
    bool shutdownPending_ = false;
    int secondsLeft_ = 0; // the count-down's last figure followed
    bool closed_ = false;
};

} // namespace koldan
