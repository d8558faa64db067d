#include "platform/PowerOff.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

namespace koldan {

namespace {

// logind answers at once; a polkit agent asking the user is not waited for by
// "interactive" false, so a long silence means the bus or logind is stuck.
constexpr int kReplyLimitMs = 15000;

QString Reason(const QDBusError& error)
{
    return error.message().isEmpty() ? error.name() : error.message();
}

} // namespace

void RequestPowerOff(QObject* context, std::function<void(const QString& reason)> refused)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        const QString reason = Reason(bus.lastError());
        refused(reason.isEmpty() ? QStringLiteral("the system bus is unreachable") : reason);
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // false: no interactive authentication. The computer may be unattended when its cooling
    // fails; a password dialog would hold the shutdown back.
    request << false;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request, kReplyLimitMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, refused = std::move(refused)] {
                         if (watcher->isError())
                             refused(Reason(watcher->error()));
                         watcher->deleteLater();
                     });
}

} // namespace koldan
