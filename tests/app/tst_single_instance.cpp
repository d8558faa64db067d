// One running copy per user: a second start restores the first and ends with code 0.
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace koldan;

// Each case but the last starts the real program through KOLDAN_EXECUTABLE and checks how copies
// meet at the per-user socket from SingleInstance::SocketPath.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondCopyRestoresTheFirstAndExits()
    {
        SingleInstance running;
        // This process claims the socket first, so the program started below is the second copy.
        QCOMPARE(running.Listen(), SingleInstance::Claim::Running);
        // The spy counts restore requests arriving from the second copy.
        QSignalSpy restored(&running, &SingleInstance::restoreRequested);

        QProcess second;
        second.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        // The second copy must end by itself within 10 s with code 0 after asking the first copy
        // to restore.
        QCOMPARE(second.exitCode(), 0);
        // The request arrives as socket data handled by this process's event loop, so the count is
        // polled instead of read once.
        QTRY_COMPARE(restored.count(), 1);
    }

    void twoRealCopies()
    {
        QProcess first;
        first.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(first.waitForStarted());
        // The socket file appearing marks that the first copy has claimed it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::SocketPath()), 10000);

        QProcess second;
        second.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        // The first copy keeps running after the second ends.
        QCOMPARE(first.state(), QProcess::Running);

        // A kill runs the normal shutdown and ends with code 0.
        first.terminate();
        // On Unix terminate sends SIGTERM; NormalExit with code 0 shows the program caught it and
        // shut down, instead of being killed by the signal.
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    void copiesStartedTogetherLeaveOneRunning()
    {
        // Four rounds, since which copy wins the race can differ from round to round.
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
            // The extra half second keeps a copy that is about to end from being taken for the
            // survivor.
            QTest::qWait(500);
            // Whichever copy still runs is the one expected to keep running, then it is ended for
            // the next round.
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
        // A non-numeric value for FahrenCel is the wrong type, which opens a box during start-up.
        settings.write("[General]\nFahrenCel=not a number\n");
        settings.close();

        QProcess copy;
        copy.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(copy.waitForStarted());
        // Three seconds lets start-up reach the box and block there.
        QTest::qWait(3000); // start-up reaches the box and waits there
        QCOMPARE(copy.state(), QProcess::Running);
        copy.terminate();
        // Termination must still end the program within 5 s, cleanly and with code 0, even while
        // the modal box is open.
        QVERIFY2(copy.waitForFinished(5000), "a termination request was lost");
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        // The bad settings file is removed so later starts do not meet the box.
        QFile::remove(settings.fileName());
    }

    void withoutADisplayItSaysSo()
    {
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With all three removed, no display is available to the program.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
        copy.setProcessEnvironment(environment);
        copy.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(copy.waitForFinished(10000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        // Without a display the program exits with code 1 and explains itself on standard error.
        QCOMPARE(copy.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(copy.readAllStandardError());
        QVERIFY2(said.contains("needs a graphical desktop session"), qPrintable(said));
        QVERIFY(!said.contains("Reinstalling"));

        // --version needs no display: exit code 0 and the version on standard output.
        copy.start(KOLDAN_EXECUTABLE, {"--version"});
        QVERIFY(copy.waitForFinished(10000));
        QCOMPARE(copy.exitCode(), 0);
        QVERIFY(copy.readAllStandardOutput().contains("1.24"));
    }

    // Another user listening where this user's copies meet: --status does not believe it, a
    // start does not ask it and runs.
    void socketHeldByAnotherUserIsRefused()
    {
        const passwd* nobody = ::getpwnam("nobody");
        // Switching to another user's ids needs root, and the account nobody must exist.
        if (::getuid() != 0 || !nobody)
            QSKIP("acting as another user needs root and the user \"nobody\"");
        const QString path = SingleInstance::SocketPath();
        QVERIFY(!path.isEmpty());
        // A leftover file at the path would make bind fail.
        QFile::remove(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The file is bound by this root process, but listening starts only in the child after it
        // drops its ids, so the peer credentials are nobody's.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        const pid_t squatter = ::fork();
        if (squatter == 0) {
            // The peer's credentials are taken when it starts listening.
            if (::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0 ||
                ::listen(fd, 16) != 0)
                ::_exit(1);
            // A well-formed normal status reply, so a client that trusted this listener would
            // report Normal.
            const char answer[] = "{\"level\":\"Normal\",\"sensors\":[]}\n";
            // The child serves until the guard below kills it.
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char request[64];
                [[maybe_unused]] const auto got = ::read(client, request, sizeof(request));
                [[maybe_unused]] const auto sent = ::write(client, answer, sizeof(answer) - 1);
                ::close(client);
            }
        }
        ::close(fd);
        // On every exit from the case the child is killed and reaped, so no listener outlives it.
        const auto cleanUp = qScopeGuard([squatter] {
            ::kill(squatter, SIGKILL);
            ::waitpid(squatter, nullptr, 0);
        });
        // Connecting succeeds only once the child listens; this waits for that.
        QTRY_VERIFY([&] {
            QLocalSocket probe;
            probe.connectToServer(path);
            return probe.waitForConnected(100);
        }());

        QProcess status;
        status.start(KOLDAN_EXECUTABLE, {"--status"});
        QVERIFY(status.waitForFinished(10000));
        // --status exits with code 3, prints nothing on standard output and names the foreign uid
        // 65534 on standard error.
        QCOMPARE(status.exitCode(), 3);
        QCOMPARE(status.readAllStandardOutput(), QByteArray());
        const QByteArray said = status.readAllStandardError();
        QVERIFY2(said.contains("held by another user (uid 65534)"), said);

        QProcess copy;
        copy.start(KOLDAN_EXECUTABLE, {"--simulate"});
        // The start does not end within 3 s: it ignores the foreign listener and runs.
        QVERIFY(!copy.waitForFinished(3000)); // it runs
        QVERIFY2(copy.readAllStandardError().contains("held by another user"), "not told");
        // The socket is this user's copy's now: a second start restores it.
        QProcess second;
        second.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(second.waitForFinished(10000));
        // The second start exits 0, so it found and restored this user's copy.
        QCOMPARE(second.exitCode(), 0);
        copy.terminate();
        QVERIFY(copy.waitForFinished(15000));
    }

    // No runtime folder, and the private folder's name taken by another user: the program
    // says so and runs without the single-instance check rather than share a name.
    void privateFolderTakenByAnotherUser()
    {
        const passwd* nobody = ::getpwnam("nobody");
        // Needs root, the nobody account, and no runtime folder for uid 0 that the program could
        // use instead.
        if (::getuid() != 0 || !nobody || QFileInfo::exists("/run/user/0"))
            QSKIP("needs root, the user \"nobody\" and no /run/user/0");
        QTemporaryDir temporary;
        // The folder under the temporary dir that is named for uid 0 is created first and handed
        // to nobody.
        const QString taken = temporary.filePath("koldan-control-0");
        QVERIFY(QDir().mkdir(taken));
        QCOMPARE(::chown(QFile::encodeName(taken).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With XDG_RUNTIME_DIR removed, the program looks under TMPDIR, which points at the
        // temporary dir.
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", temporary.path());

        QProcess copy;
        copy.setProcessEnvironment(environment);
        copy.start(KOLDAN_EXECUTABLE, {"--simulate"});
        QVERIFY(!copy.waitForFinished(3000));
        const QByteArray said = copy.readAllStandardError();
        QVERIFY2(said.contains("no private place for the single-instance socket (" +
                               QFile::encodeName(taken) + " belongs to another user (uid 65534))"),
                 said);
        // The program leaves the foreign folder empty: it creates nothing there.
        QCOMPARE(QDir(taken).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QProcess status;
        status.setProcessEnvironment(environment);
        status.start(KOLDAN_EXECUTABLE, {"--status"});
        QVERIFY(status.waitForFinished(10000));
        // --status also exits with code 3 and reports that there is no private folder.
        QCOMPARE(status.exitCode(), 3);
        QVERIFY(status.readAllStandardError().contains("no private folder"));
        copy.terminate();
        QVERIFY(copy.waitForFinished(15000));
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
        // Binding creates the socket file; closing without listening leaves a file nobody answers
        // on.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        SingleInstance next;
        // Nobody answers at the stale file, so asking for a restore fails.
        QVERIFY(!next.AskRunningCopyToRestore());
        // Listen replaces the stale file and claims the socket.
        QCOMPARE(next.Listen(), SingleInstance::Claim::Running);
        SingleInstance another;
        QVERIFY(another.AskRunningCopyToRestore());
        // A later instance reaches the live listener, asks it to restore and is told another copy
        // runs.
        QCOMPARE(another.Listen(), SingleInstance::Claim::AnotherCopyRuns);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path))); // the live socket stays
    }
};

// QTEST_MAIN runs every slot; the moc include is needed because the Q_OBJECT class is defined in
// this file.
QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
