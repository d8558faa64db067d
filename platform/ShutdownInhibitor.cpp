/*
 * Takes a logind "delay" lock on shutdown without blocking, and passes logind's shutdown
 * announcement on while the lock is held. Take sends Inhibit over the system bus, and a watcher's
 * handler stores the returned descriptor. wanted_ records whether the lock is still wanted, so a
 * Release before the reply arrives drops the descriptor. asking_ keeps a second Inhibit from being
 * sent while one is pending.
 */
#include "platform/ShutdownInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace koldan {

namespace {
constexpr int kReplyLimitMs = 15000;
}

ShutdownInhibitor::ShutdownInhibitor(QObject* parent) : QObject(parent) {}

void ShutdownInhibitor::Take()
{
    // Set before the early returns, so that Release then Take during a pending request still keeps
    // the reply.
    wanted_ = true;
    if (Held() || asking_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // The subscription is made once; a failed connect is tried again on the next Take.
    if (!listening_)
        listening_ = bus.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"),
            this, SLOT(OnPrepareForShutdown(bool)));
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    request << QStringLiteral("shutdown") << QStringLiteral("Koldan Control Centre")
            << QStringLiteral("The cooling unit gets its final command before the computer "
                              "powers off")
            << QStringLiteral("delay");
    asking_ = true;
    // The reply is awaited for at most kReplyLimitMs; after that the handler sees an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request, kReplyLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        asking_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !wanted_)
            return; // a lock no longer wanted closes with the reply
        lock_ = reply.value();
        // An invalid descriptor leaves Held false and emits nothing.
        if (Held())
            emit taken();
    });
}

void ShutdownInhibitor::OnPrepareForShutdown(bool starting)
{
    // A false argument is ignored, and so is an announcement while no lock is held.
    if (starting && Held())
        emit shutdownStarting();
}

void ShutdownInhibitor::Release()
{
    // A reply still on its way is discarded by Take's handler once this is false.
    wanted_ = false;
    lock_ = QDBusUnixFileDescriptor(); // closes this program's copy of the descriptor
}

} // namespace koldan
