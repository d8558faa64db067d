#include "status/ConditionNotifier.h"

#include "status/Conversions.h"
#include "status/StateCodes.h"

#include <QStringList>

namespace koldan {

namespace {

QString LimitText(int limit, bool useCelsius)
{
    // The limits are held in the unit the user sees.
    return QString::number(limit) + QChar(0xB0) + (useCelsius ? 'C' : 'F');
}

// One line for each sensor out of its limits, as the sensor rows show it.
QStringList SensorLines(const StatusSnapshot& snapshot)
{
    QStringList lines;
    for (const SensorSnapshot& sensor : snapshot.sensors) {
        if (!sensor.connected || sensor.level == StatusLevel::Normal)
            continue;
        const bool alarm = sensor.level == StatusLevel::Critical;
        lines << QStringLiteral("%1 on %2: %3, %4 limit %5")
                     .arg(alarm ? QStringLiteral("Temperature critical")
                                : QStringLiteral("Temperature warning"),
                          sensor.name, TemperatureText(sensor.celsius, snapshot.useCelsius),
                          alarm ? QStringLiteral("shutdown") : QStringLiteral("warning"),
                          LimitText(alarm ? sensor.shutdownLimit : sensor.warningLimit,
                                    snapshot.useCelsius));
    }
    return lines;
}

QString ConditionBody(const StatusSnapshot& snapshot)
{
    QStringList lines;
    if (const auto info = LookupStateCode(snapshot.stateCode);
        info && snapshot.stateCode >= kFirstFaultCode && !info->message.isEmpty())
        lines << info->message;
    lines << SensorLines(snapshot);
    static const char* const kFanNames[] = {"Front fan", "Rear fan"};
    for (int f = 0; f < 2; ++f)
        if (snapshot.fans[f].level == StatusLevel::Warning ||
            snapshot.fans[f].level == StatusLevel::Critical)
            lines << QStringLiteral("%1: %2").arg(kFanNames[f], snapshot.fans[f].statusText);
    return lines.join('\n');
}

QString SilenceBody(const StatusSnapshot& snapshot)
{
    const QString since =
        snapshot.lastAnswer.isValid()
            ? QStringLiteral("Its last answer came at %1.")
                  .arg(snapshot.lastAnswer.toString(QStringLiteral("HH:mm:ss")))
            : QStringLiteral("It has not answered since the control centre started.");
    return (snapshot.link == UnitLink::Unplugged
                ? QStringLiteral("The unit is no longer connected to USB. ")
                : QStringLiteral("The unit does not answer on USB. ")) +
           since + QStringLiteral(" Its temperatures and fans are unknown until it answers.");
}

// The level the state and the sensors give, without the fans.
StatusLevel LevelOfStateText(const StatusSnapshot& snapshot)
{
    StatusLevel level = StatusLevel::Normal;
    if (const auto info = LookupStateCode(snapshot.stateCode))
        level = info->level;
    for (const SensorSnapshot& sensor : snapshot.sensors)
        if (sensor.connected && sensor.level > level)
            level = sensor.level;
    return level;
}

} // namespace

QString CountdownText(int seconds)
{
    seconds = std::max(seconds, 0);
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    if (minutes == 0)
        return QStringLiteral("%1 s").arg(rest);
    return rest == 0 ? QStringLiteral("%1 min").arg(minutes)
                     : QStringLiteral("%1 min %2 s").arg(minutes).arg(rest);
}

std::optional<NotificationContent> DescribeCondition(const StatusSnapshot& snapshot)
{
    const bool silent = snapshot.link != UnitLink::Answering;
    QString body = silent ? SilenceBody(snapshot) : ConditionBody(snapshot);
    if (snapshot.shutdownPending) {
        // A unit that falls silent while critical stays critical: the count-down goes on.
        body += (body.isEmpty() ? QString() : QStringLiteral("\n")) +
                QStringLiteral("The computer shuts down in %1. Close the control centre to "
                               "cancel.")
                    .arg(CountdownText(snapshot.shutdownSecondsLeft));
        return NotificationContent{snapshot.stateText, body, Urgency::Critical};
    }
    if (silent)
        return NotificationContent{snapshot.stateText, body, Urgency::Normal};
    switch (snapshot.level) {
    case StatusLevel::Warning:
        // A fan standing still under a state that reads normal: titled by the fan.
        if (LevelOfStateText(snapshot) == StatusLevel::Normal)
            return NotificationContent{QStringLiteral("Fan stopped"), body, Urgency::Normal};
        return NotificationContent{snapshot.stateText, body, Urgency::Normal};
    case StatusLevel::Critical:
        return NotificationContent{snapshot.stateText, body, Urgency::Critical};
    case StatusLevel::Normal:
    case StatusLevel::Unknown:
        break;
    }
    return std::nullopt;
}

ConditionNotifier::ConditionNotifier(QObject* parent) : QObject(parent)
{
    sinceStart_.start();
    clock_ = [this] { return sinceStart_.elapsed(); };
}

void ConditionNotifier::Follow(const StatusSnapshot& snapshot)
{
    if (closed_)
        return;
    std::optional<NotificationContent> wanted = DescribeCondition(snapshot);
    if (wanted && warningsIgnored_ && warningsIgnored_() &&
        snapshot.level == StatusLevel::Warning && snapshot.link == UnitLink::Answering &&
        !snapshot.shutdownPending)
        wanted.reset();
    const bool wasPending = shutdownPending_;
    // A count-down that starts, or starts again, is shown at once: an older figure would
    // tell a later shutdown than the one coming.
    const bool newCountdown =
        snapshot.shutdownPending && (!wasPending || snapshot.shutdownSecondsLeft > secondsLeft_);
    secondsLeft_ = snapshot.shutdownSecondsLeft;
    if (std::exchange(shutdownPending_, snapshot.shutdownPending) && !snapshot.shutdownPending) {
        // The count-down on screen must not outlive the shutdown it announced.
        ShowNow({QStringLiteral("Shutdown cancelled: the unit reports ") + snapshot.stateText,
                 wanted ? wanted->body : QStringLiteral("The computer stays on."),
                 Urgency::Normal});
        shown_ = wanted;
        if (!wanted)
            slot_.Release(); // the notice stays for the server to expire
        return;
    }
    if (!wanted) {
        if (std::exchange(shown_, std::nullopt))
            slot_.Close();
        return;
    }
    if (wanted == shown_)
        return;
    // The same condition with new figures (a reading, the count-down) is not shown anew at
    // every poll; a different condition is shown at once.
    const bool sameCondition =
        shown_ && shown_->summary == wanted->summary && shown_->urgency == wanted->urgency;
    if (sameCondition && !newCountdown && clock_() - shownAtMs_ < kRefreshMs)
        return;
    ShowNow(*wanted);
    shown_ = wanted;
}

void ConditionNotifier::ControlCentreClosing(bool poweringOff)
{
    if (std::exchange(closed_, true))
        return;
    std::optional<NotificationContent> lastWord;
    if (shutdownPending_ && !poweringOff)
        lastWord = NotificationContent{
            QStringLiteral("Shutdown cancelled: the control centre was closed"),
            QStringLiteral("The computer stays on. The cooling unit is no longer watched."),
            Urgency::Normal};
    else if (shown_ && !poweringOff)
        lastWord = NotificationContent{
            QStringLiteral("Koldan Control Centre closed"),
            QStringLiteral("The cooling unit is no longer watched: \"%1\" is no longer "
                           "followed.")
                .arg(shown_->summary),
            Urgency::Normal};
    // Anything else on screen would speak for a control centre that no longer watches.
    if (lastWord || shown_ || slot_.Open())
        slot_.Finish(lastWord);
    shown_.reset();
}

void ConditionNotifier::ShowNow(const NotificationContent& content)
{
    slot_.Show(content);
    shownAtMs_ = clock_();
}

} // namespace koldan
