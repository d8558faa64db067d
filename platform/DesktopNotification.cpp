#include "platform/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace koldan {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Servers that understand markup in the body would take '<' and '&' in a reason text from
// the system for markup.
QString EscapeMarkup(QString text)
{
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"));
}

QDBusMessage NotifyMessage(const NotificationContent& content, quint32 replacesId)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(static_cast<uchar>(content.urgency)));
    // The desktop groups, labels and lets the user silence them by the desktop entry.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("koldan-control"));
    // Critical notifications stay until the user closes them (0); others as the server likes.
    const int expireMs = content.urgency == Urgency::Critical ? 0 : -1;
    message << QStringLiteral("Koldan Control Centre") << replacesId
            << QStringLiteral("koldan-control") << content.summary << EscapeMarkup(content.body)
            << QStringList() << hints << expireMs;
    return message;
}

} // namespace

void Notify(const QString& summary, const QString& body, Urgency urgency)
{
    QDBusConnection::sessionBus().send(NotifyMessage({summary, body, urgency}, 0));
}

NotificationSlot::NotificationSlot(QObject* parent) : QObject(parent) {}

void NotificationSlot::Show(const NotificationContent& content)
{
    Enqueue({Step::Kind::Show, content});
}

void NotificationSlot::Close()
{
    Enqueue({Step::Kind::Close, {}});
}

void NotificationSlot::Release()
{
    Enqueue({Step::Kind::Release, {}});
}

void NotificationSlot::Enqueue(Step step)
{
    // A content not yet shown is overtaken by the next content, or by the withdrawal.
    if (step.kind != Step::Kind::Release)
        while (!steps_.empty() && steps_.back().kind == Step::Kind::Show)
            steps_.pop_back();
    steps_.push_back(std::move(step));
    Run();
}

void NotificationSlot::Run()
{
    while (!inFlight_ && !steps_.empty()) {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        switch (step.kind) {
        case Step::Kind::Show:
            Send(step.content);
            break;
        case Step::Kind::Close:
            if (id_ != 0) {
                QDBusMessage message = QDBusMessage::createMethodCall(
                    kService, kPath, kService, QStringLiteral("CloseNotification"));
                message << std::exchange(id_, 0u);
                QDBusConnection::sessionBus().send(message);
            }
            break;
        case Step::Kind::Release:
            id_ = 0;
            break;
        }
    }
}

void NotificationSlot::Finish(const std::optional<NotificationContent>& lastWord)
{
    steps_.clear();
    if (inFlight_) {
        pending_->waitForFinished(); // blocks on the bus alone: no event loop runs
        const QDBusPendingReply<quint32> reply = *pending_;
        id_ = reply.isValid() ? reply.value() : 0u;
        inFlight_ = false;
        pending_ = nullptr; // its watcher deletes it
    }
    constexpr int kExitWaitMs = 1000;
    if (lastWord) {
        QDBusConnection::sessionBus().call(NotifyMessage(*lastWord, id_), QDBus::Block,
                                           kExitWaitMs);
    } else if (id_ != 0) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                              QStringLiteral("CloseNotification"));
        message << id_;
        QDBusConnection::sessionBus().call(message, QDBus::Block, kExitWaitMs);
    }
    id_ = 0;
}

void NotificationSlot::Send(const NotificationContent& content)
{
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(NotifyMessage(content, id_)), this);
    inFlight_ = true;
    pending_ = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished != pending_)
                    return; // already read by Finish
                const QDBusPendingReply<quint32> reply = *finished;
                // No server (or an error): nothing is shown, so there is nothing to replace.
                Answered(reply.isValid() ? reply.value() : 0u);
            });
}

void NotificationSlot::Answered(quint32 id)
{
    inFlight_ = false;
    pending_ = nullptr;
    id_ = id;
    Run();
}

} // namespace koldan
