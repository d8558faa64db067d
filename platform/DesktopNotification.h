// Desktop notifications (org.freedesktop.Notifications on the session bus): seen also where
// the window cannot be raised, on Wayland or under focus-stealing prevention.
#pragma once

#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <deque>
#include <optional>

namespace koldan {

enum class Urgency { Low = 0, Normal = 1, Critical = 2 };

struct NotificationContent {
    QString summary;
    QString body;
    Urgency urgency = Urgency::Normal;
    bool operator==(const NotificationContent&) const = default;
};

// Sends and returns at once; a desktop without a notification service shows nothing.
void Notify(const QString& summary, const QString& body, Urgency urgency);

// One notification that follows a condition: shown, replaced in place while the condition
// changes, withdrawn when it ends. The server's id arrives asynchronously; what is asked
// meanwhile waits for it, so a replacement never opens a second notification.
class NotificationSlot final : public QObject {
    Q_OBJECT
public:
    explicit NotificationSlot(QObject* parent = nullptr);

    // Shows the content, replacing what this slot shows.
    void Show(const NotificationContent& content);
    // Withdraws what this slot shows.
    void Close();
    // Leaves what is shown to the server (it expires there); the next Show opens a new one.
    void Release();
    bool Open() const { return id_ != 0 || inFlight_ || !steps_.empty(); }
    // The program ends: shows the last word (replacing), or withdraws what is shown when
    // there is none. Waits for the bus (a second at most) so that it is not lost at exit.
    void Finish(const std::optional<NotificationContent>& lastWord);

private:
    // What was asked while an id was awaited, done in order once it has come.
    struct Step {
        enum class Kind { Show, Close, Release } kind;
        NotificationContent content;
    };
    void Enqueue(Step step);
    void Run();
    void Send(const NotificationContent& content);
    void Answered(quint32 id);

    std::deque<Step> steps_;
    QDBusPendingCall* pending_ = nullptr; // the Notify whose id has not come back yet
    quint32 id_ = 0;
    bool inFlight_ = false;
};

} // namespace koldan
