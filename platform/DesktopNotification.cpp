#include "platform/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace koldan {

namespace {

// Servers that understand markup in the body would take '<' and '&' in a reason text from
// the system for markup.
QString EscapeMarkup(QString text)
{
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"));
}

} // namespace

void Notify(const QString& summary, const QString& body, Urgency urgency)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("koldan-control"));
    // Critical notifications stay until the user closes them (0); others as the server likes.
    const int expireMs = urgency == Urgency::Critical ? 0 : -1;
    message << QStringLiteral("Koldan Control Centre") << 0u << QStringLiteral("koldan-control")
            << summary << EscapeMarkup(body) << QStringList() << hints << expireMs;
    QDBusConnection::sessionBus().send(message);
}

} // namespace koldan
