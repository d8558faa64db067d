// A real mail system for the report tests: msmtp as sendmail (a `sendmail` on PATH that runs
// msmtp with a private configuration) delivering to a local aiosmtpd on a free port, which
// stores what it accepts in a maildir.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace koldan {

inline quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The SMTP server. `handler` is an aiosmtpd handler class; the default stores every message.
class MailSink {
public:
    explicit MailSink(const QString& handler = {})
    {
        port = FreePort();
        maildir = dir.path() + "/maildir"; // created by the server itself
        QStringList arguments{"-m", "aiosmtpd", "-n", "-l", QString("127.0.0.1:%1").arg(port)};
        if (handler.isEmpty())
            arguments << "-c"
                      << "aiosmtpd.handlers.Mailbox" << maildir;
        else
            arguments << "-c" << handler;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PYTHONPATH", KOLDAN_MAIL_TEST_DIR);
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedChannels);
        server.start("/usr/bin/python3", arguments);
        ready = server.waitForStarted(5000) && WaitUntilListening();
    }
    ~MailSink()
    {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    }
    MailSink(const MailSink&) = delete;
    MailSink& operator=(const MailSink&) = delete;

    QStringList Delivered() const
    {
        QStringList paths;
        for (const QString& name : QDir(maildir + "/new").entryList(QDir::Files))
            paths << maildir + "/new/" + name;
        return paths;
    }

    QTemporaryDir dir;
    QString maildir;
    quint16 port = 0;
    QProcess server;
    bool ready = false;

private:
    bool WaitUntilListening()
    {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && server.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(500))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
};

// Puts a `sendmail` that runs msmtp against the given port alone on PATH, so neither the
// machine's own sendmail nor its msmtp configuration takes part.
class SendmailOnPath {
public:
    explicit SendmailOnPath(quint16 port)
    {
        previousPath = qgetenv("PATH");
        const QString msmtp = QStandardPaths::findExecutable("msmtp");
        const QString config = dir.path() + "/msmtprc";
        QFile rc(config);
        rc.open(QIODevice::WriteOnly);
        rc.write(QString("defaults\nauth off\ntls off\naccount default\nhost 127.0.0.1\n"
                         "port %1\nfrom koldan-control@localhost\n")
                     .arg(port)
                     .toLatin1());
        rc.close();
        rc.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile wrapper(dir.path() + "/bin/sendmail");
        QDir().mkpath(dir.path() + "/bin");
        wrapper.open(QIODevice::WriteOnly);
        wrapper.write(QString("#!/bin/sh\nexec '%1' -C '%2' \"$@\"\n").arg(msmtp, config).toUtf8());
        wrapper.close();
        wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        usable = !msmtp.isEmpty();
        qputenv("PATH", QFile::encodeName(dir.path() + "/bin"));
    }
    ~SendmailOnPath() { qputenv("PATH", previousPath); }
    SendmailOnPath(const SendmailOnPath&) = delete;
    SendmailOnPath& operator=(const SendmailOnPath&) = delete;

    QTemporaryDir dir;
    QByteArray previousPath;
    bool usable = false;
};

// A delivered message as Python's MIME parser reads it.
inline QJsonObject ReadMail(const QString& path)
{
    QProcess reader;
    reader.start("/usr/bin/python3", {QString(KOLDAN_MAIL_TEST_DIR) + "/read_mail.py", path});
    if (!reader.waitForFinished(15000) || reader.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

} // namespace koldan
