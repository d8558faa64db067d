// The Notify and CloseNotification calls a mocked notification service logged, read from its
// whole log: a body with line breaks spans several of its lines.
#pragma once

#include "status/DbusMock.h"

#include <QList>
#include <QRegularExpression>

namespace koldan {

struct NotificationCall {
    bool close = false; // CloseNotification; otherwise Notify
    quint32 id = 0;     // Notify: the id it replaces; CloseNotification: the id closed
    QString summary;
    QString body;
    QString hints; // as the service logs the dictionary
};

inline QList<NotificationCall> NotificationCalls(const DbusMock& service)
{
    static const QRegularExpression record(
        R"re(^\d+\.\d+ (?:Notify "[^"]*" (\d+) "[^"]*" "(.*?)" "(.*?)" \[\] \{(.*?)\} -?\d+|CloseNotification (\d+))$)re",
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    QList<NotificationCall> calls;
    for (const QRegularExpressionMatch& match : record.globalMatch(service.Log())) {
        NotificationCall call;
        call.close = !match.captured(5).isEmpty();
        call.id = (call.close ? match.captured(5) : match.captured(1)).toUInt();
        call.summary = match.captured(2);
        call.body = match.captured(3);
        call.hints = match.captured(4);
        calls << call;
    }
    return calls;
}

// The id the mocked service gave the Notify at this place of its log: it counts the ones
// that replace none from 1.
inline quint32 FreshNotificationId(const QList<NotificationCall>& calls, qsizetype at)
{
    quint32 fresh = 0;
    for (qsizetype i = 0; i <= at && i < calls.size(); ++i)
        if (!calls[i].close && calls[i].id == 0)
            ++fresh;
    return fresh;
}

// Starts the mocked service; CloseNotification takes the id unsigned, as the desktop's
// servers do.
inline bool StartNotificationService(std::unique_ptr<DbusMock>& service)
{
    service =
        std::make_unique<DbusMock>("notification_daemon", "org.freedesktop.Notifications", false);
    return service->WaitUntilReady() &&
           service->ReplaceMethod("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "CloseNotification", "u", "");
}

} // namespace koldan
