// One running copy per user: a second start restores the first and ends with code 0.
#include "platform/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace koldan;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondCopyRestoresTheFirstAndExits()
    {
        SingleInstance running;
        QVERIFY(running.Listen());
        QSignalSpy restored(&running, &SingleInstance::restoreRequested);

        QProcess second;
        second.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(restored.count(), 1);
    }

    void twoRealCopies()
    {
        QProcess first;
        first.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::SocketPath()), 10000);

        QProcess second;
        second.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // A kill runs the normal shutdown and ends with code 0.
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    void staleSocketFromACrashIsReplaced()
    {
        // A socket file nobody listens on, as a crashed copy leaves it.
        const QByteArray path = QFile::encodeName(SingleInstance::SocketPath());
        QFile::remove(QString::fromLocal8Bit(path));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        SingleInstance next;
        QVERIFY(!next.AskRunningCopyToRestore());
        QVERIFY(next.Listen());
        SingleInstance another;
        QVERIFY(another.AskRunningCopyToRestore());
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
