// A python3-dbusmock service for a test, on the session bus or on a bus of the test's own
// that stands in for the system bus, and the calls it received (read from its log).
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace koldan {

class DbusMock {
public:
    // Starts a private bus and makes it the process's system bus; call before anything
    // touches the system bus.
    static bool StartPrivateSystemBus(QProcess& daemon)
    {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return false;
        const QByteArray address = daemon.readLine().trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        return !address.isEmpty();
    }

    // template_ is a dbusmock template; system puts it on the system bus.
    DbusMock(const QString& template_, const QString& busName, bool system)
        : bus_(system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus()),
          busName_(busName)
    {
        log_ = dir_.filePath("calls.log");
        QStringList arguments{"-m", "dbusmock", "-t", template_, "-l", log_};
        if (system)
            arguments.insert(2, "--system");
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start("/usr/bin/python3", arguments);
    }
    ~DbusMock()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    bool WaitUntilReady()
    {
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (bus_.interface() && bus_.interface()->isServiceRegistered(busName_))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // The logged calls of one method, one line each: its arguments as Python shows them.
    QStringList Calls(const QString& method) const
    {
        QFile file(log_);
        QStringList calls;
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        const QString marker = ' ' + method + ' ';
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const qsizetype at = text.indexOf(marker);
            if (at >= 0 && !text.contains(" raised: "))
                calls << text.mid(at + marker.size());
        }
        return calls;
    }

    // The whole log: a call whose arguments hold line breaks spans several lines.
    QString Log() const
    {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Replaces a method of the mocked object; code is Python run for each call.
    bool ReplaceMethod(const QString& path, const QString& interface, const QString& method,
                       const QString& inSignature, const QString& code)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            busName_, path, "org.freedesktop.DBus.Mock", "AddMethod");
        call << interface << method << inSignature << QString() << code;
        return bus_.call(call).type() == QDBusMessage::ReplyMessage;
    }

    // Has the mocked object at path send a signal; arguments as D-Bus values.
    bool EmitSignal(const QString& path, const QString& interface, const QString& name,
                    const QString& signature, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            busName_, path, "org.freedesktop.DBus.Mock", "EmitSignal");
        call << interface << name << signature << QVariant::fromValue(arguments);
        return bus_.call(call).type() == QDBusMessage::ReplyMessage;
    }

private:
    QDBusConnection bus_;
    QString busName_;
    QTemporaryDir dir_;
    QString log_;
    QProcess process_;
};

} // namespace koldan
