// One running copy per user: a second start restores the first and ends with code 0.
#include "platform/SingleInstance.h"

#include <QDir>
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
        QCOMPARE(running.Listen(), SingleInstance::Claim::Running);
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

    void copiesStartedTogetherLeaveOneRunning()
    {
        for (int round = 0; round < 4; ++round) {
            QProcess first;
            QProcess second;
            first.start(KOLDAN_EXECUTABLE, {"--simulate"});
            second.start(KOLDAN_EXECUTABLE, {"--simulate"});
            QVERIFY(first.waitForStarted() && second.waitForStarted());
            // The later one restores the earlier and ends; give both time to decide.
            QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning ||
                                         second.state() == QProcess::NotRunning,
                                     15000);
            QTest::qWait(500);
            QProcess& survivor = first.state() == QProcess::Running ? first : second;
            QCOMPARE(survivor.state(), QProcess::Running);
            survivor.terminate();
            QVERIFY(survivor.waitForFinished(10000));
        }
    }

    void terminationWhileAStartupBoxIsOpenEndsTheProgram()
    {
        // A stored value of the wrong type opens a message box during start-up.
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Arvenic";
        QVERIFY(QDir().mkpath(folder));
        QFile settings(folder + "/Frostik controler.conf");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nFahrenCel=not a number\n");
        settings.close();

        QProcess copy;
        copy.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(copy.waitForStarted());
        QTest::qWait(3000); // start-up reaches the box and waits there
        QCOMPARE(copy.state(), QProcess::Running);
        copy.terminate();
        QVERIFY2(copy.waitForFinished(5000), "a termination request was lost");
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        QFile::remove(settings.fileName());
    }

    void withoutADisplayItSaysSo()
    {
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
        copy.setProcessEnvironment(environment);
        copy.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(copy.waitForFinished(10000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(copy.readAllStandardError());
        QVERIFY2(said.contains("needs a graphical desktop session"), qPrintable(said));
        QVERIFY(!said.contains("Reinstalling"));

        copy.start(KOLDAN_EXECUTABLE, {"--version"});
        QVERIFY(copy.waitForFinished(10000));
        QCOMPARE(copy.exitCode(), 0);
        QVERIFY(copy.readAllStandardOutput().contains("1.24"));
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
        QCOMPARE(next.Listen(), SingleInstance::Claim::Running);
        SingleInstance another;
        QVERIFY(another.AskRunningCopyToRestore());
        QCOMPARE(another.Listen(), SingleInstance::Claim::AnotherCopyRuns);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path))); // the live socket stays
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
