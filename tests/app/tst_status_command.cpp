// `koldan-control --status` against a running copy: the real window on the simulated unit
// answers on the per-user socket as the program wires it, and the status command runs as a
// process of its own without a display.
#include "app/FrontPanelWindow.h"
#include "app/Panels.h"
#include "app/StatusCommand.h"
#include "app/WindowFixture.h"
#include "platform/AlarmSound.h"
#include "platform/SingleInstance.h"
#include "status/WarningHandler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using namespace koldan;

namespace {

constexpr int kRequestTimeoutMs = 300;

// The running copy: the window with its periodic ticks held, so that the test decides when
// the unit is polled; sounds are recorded instead of played.
struct RunningCopy {
    // staleAfterMs goes to ServeStatus. Tests shorten it so that a silent unit's last reading
    // turns stale within the test's wait, for example 500 ms in answerMatchesTheWindow.
    explicit RunningCopy(qint64 staleAfterMs = kStaleAfterMs)
    {
        // The old recorder is kept so that the destructor can put it back. The lambda records
        // nothing and returns 0 for every sound.
        previousRecorder = SetSoundRecorder([](const QString&) { return 0; });
        MainWindow& form = *window.form;
        // With the ticks held, only the test's own polls reach the unit, so each answer reflects
        // the values forced just before.
        HoldTicks(form);
        form.Session().SetSimulatedUnit(true);
        // The unit reports no sensors 3 to 5; the default limits stay.
        window.Settings().SetSensorLocation(1, "Ambient");
        // True only when Listen reports this process as the running copy. Each test checks it
        // before asking, because the status command needs this listening socket to reach.
        listening = instance.Listen() == SingleInstance::Claim::Running;
        instance.SetRequestTimeout(kRequestTimeoutMs);
        // From here the socket answers from form.Session(), and a reading counts as stale once it
        // is older than staleAfterMs.
        ServeStatus(instance, form.Session(), staleAfterMs);
    }
    // Destroying the fixture ends the running copy. watchFollowsEveryEvaluation relies on this
    // through copy.reset() to see the watch end.
    ~RunningCopy()
    {
        // The form goes first, while the silent recorder is still set, so sounds made while
        // closing are recorded too. Only then is the previous recorder restored.
        window.form.reset();
        SetSoundRecorder(previousRecorder);
    }

    // Forces a full reading before each poll. The evaporator is given in tenths, sensor 2 is fixed
    // at 231 tenths (23.1 °C) and the fans at 1700 and 1690 rpm. The default -405 yields the -40.5
    // that the JSON and Prometheus checks expect.
    void Poll(int code, int evaporatorTenths = -405)
    {
        window.unit->ForceStateCode(code);
        window.unit->ForceTemperatureTenths(1, evaporatorTenths);
        window.unit->ForceTemperatureTenths(2, 231);
        window.unit->ForceFanRpm(1700, 1690);
        // Qualified with the namespace so that it calls the free Poll helper on the form and not
        // this member.
        koldan::Poll(*window.form);
    }

    WindowFixture window;
    SingleInstance instance;
    bool listening = false;
    SoundRecorder previousRecorder;
};

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

// The status command as the user runs it, with no display to reach; the test's event loop
// goes on meanwhile, so that the running copy in this process can answer.
QProcessEnvironment WithoutDisplay()
{
    // Removing these variables leaves the child with no display server and no forced Qt platform,
    // so a status command that needed a GUI would fail here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    return environment;
}

// Times the child from start to finish; noRunningCopyIsUnknownAtOnce requires an answer under 1 s.
Outcome Run(const QStringList& arguments)
{
    Outcome outcome;
    QProcess command;
    command.setProcessEnvironment(WithoutDisplay());
    // The spy's wait runs this process's event loop, whereas QProcess::waitForFinished blocks
    // without handling events.
    QSignalSpy finished(&command, &QProcess::finished);
    QElapsedTimer clock;
    clock.start();
    command.start(KOLDAN_EXECUTABLE, arguments);
    // After 20 s the child is killed and reaped, and the outcome keeps exitCode -1 with empty
    // output, which fails every caller's exit-code comparison.
    if (!finished.wait(20000)) {
        command.kill();
        command.waitForFinished();
        return outcome;
    }
    outcome.ms = clock.elapsed();
    // No expected exit code, 0 to 3, matches the -2 given for a crash.
    outcome.exitCode = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -2;
    outcome.out = command.readAllStandardOutput();
    outcome.err = command.readAllStandardError();
    return outcome;
}

// A raw client: what it is sent back before the running copy closes the connection.
QByteArray Exchange(const QByteArray& request, bool* closed)
{
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::SocketPath());
    // Returns the text itself as bytes, so a failed connection shows up readably in the caller's
    // QCOMPARE.
    if (!socket.waitForConnected(2000))
        return "not connected";
    socket.write(request);
    QByteArray received;
    // Collects bytes as they arrive, since the answer may come in several chunks before the close.
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] { received += socket.readAll(); });
    // The next line counts the connection as closed either on the signal within 5 s, or when the
    // socket is already unconnected because the close came before the spy existed.
    QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
    *closed = disconnected.wait(5000) || socket.state() == QLocalSocket::UnconnectedState;
    // Adds any bytes still buffered after the disconnect.
    return received + socket.readAll();
}

} // namespace

// Each test builds its own RunningCopy, so it listens afresh on the per-user socket and stops when
// the test returns.
class TestStatusCommand : public QObject {
    Q_OBJECT
private slots:
    // Each row: what the unit reports, then what the status command must say; its answer is
    // compared with what the window shows.
    void answerMatchesTheWindow_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("exitCode");
        // The exit codes map 0 to normal, 1 to warning, 2 to critical and 3 to unknown. The same
        // number must appear as exit_code in JSON and as koldan_status in Prometheus output.
        QTest::newRow("normal") << 1 << false << "normal" << false << 0;
        QTest::newRow("orange warning") << 84 << false << "warning" << false << 1;
        QTest::newRow("red with a pending shutdown") << 85 << false << "critical" << true << 2;
        QTest::newRow("silent unit") << 1 << true << "unknown" << false << 3;
    }
    void answerMatchesTheWindow()
    {
        QFETCH(int, code);
        QFETCH(bool, silent);
        QFETCH(QString, level);
        QFETCH(bool, pending);
        QFETCH(int, exitCode);
        // A silent unit's last reading turns stale after a shortened wait.
        constexpr int kShortStaleMs = 500;
        // Only the silent row shortens the stale time; the others keep the default so their
        // reading stays fresh.
        RunningCopy copy(silent ? kShortStaleMs : kStaleAfterMs);
        QVERIFY(copy.listening);
        MainWindow& form = *copy.window.form;
        copy.Poll(code);
        // The second poll gets no answer, and waiting 100 ms past the short stale time makes the
        // first reading stale before the command asks.
        if (silent) {
            copy.window.unit->SetSilent(true);
            copy.Poll(code);
            QTest::qWait(kShortStaleMs + 100);
        }

        const Outcome asked = Run({"--status", "--json"});
        QCOMPARE(asked.exitCode, exitCode);
        // The JSON answer must be exactly one line, ending in its only newline.
        QVERIFY2(asked.out.endsWith('\n') && asked.out.count('\n') == 1, asked.out);
        QJsonParseError error{};
        const QJsonObject json = QJsonDocument::fromJson(asked.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(json.value("level").toString(), level);
        QCOMPARE(json.value("stale").toBool(), silent);
        QCOMPARE(json.value("exit_code").toInt(), exitCode);
        // A stale reading is given as none: every reading null.
        const QJsonValue stateCode = json.value("state").toObject().value("code");
        // A null code becomes -1, so the stale and fresh cases are compared in one statement.
        QCOMPARE(stateCode.isNull() ? -1 : stateCode.toInt(), silent ? -1 : code);
        const QString panel = Find<QLabel>(form, "SystemStatPanel")->text();
        QCOMPARE(json.value("state").toObject().value("text").toString(), panel);
        const QJsonArray sensors = json.value("sensors").toArray();
        // Null counts as 0.0 only for the silent row. Otherwise a missing or non-numeric value
        // turns into -1000 and fails the comparison.
        const auto reading = [silent](const QJsonValue& value) {
            return silent && value.isNull() ? 0.0 : value.toDouble(-1000);
        };
        QCOMPARE(reading(sensors[0].toObject().value("celsius")), silent ? 0.0 : -40.5);
        QCOMPARE(sensors[0].toObject().value("state").toString(),
                 Find<QLabel>(form, "TempStat1")->text());
        QCOMPARE(sensors[1].toObject().value("name").toString(), "Ambient");
        QCOMPARE(reading(sensors[1].toObject().value("celsius")), silent ? 0.0 : 23.1);
        QCOMPARE(sensors[1].toObject().value("state").toString(),
                 Find<QLabel>(form, "TempStat2")->text());
        // The unit reports no third sensor, so its entry must say it is not connected.
        QVERIFY(!sensors[2].toObject().value("connected").toBool());
        const QJsonArray fans = json.value("fans").toArray();
        QCOMPARE(reading(fans[0].toObject().value("rpm")), silent ? 0.0 : 1700);
        QCOMPARE(reading(fans[1].toObject().value("rpm")), silent ? 0.0 : 1690);
        QCOMPARE(fans[0].toObject().value("status").toString(),
                 Find<QLabel>(form, "Fan1StatusLabel")->text());
        QCOMPARE(fans[1].toObject().value("status").toString(),
                 Find<QLabel>(form, "Fan2StatusLabel")->text());
        const QString line2 = json.value("display").toObject().value("line2").toString();
        // The line as the unit received it, without the spaces that fill it to 16 characters.
        if (!silent)
            QCOMPARE(line2 + QString(16 - line2.size(), ' '),
                     DisplayGlyphs(QByteArray::fromStdString(copy.window.unit->DisplayLine2())));
        const QJsonObject shutdown = json.value("shutdown").toObject();
        QCOMPARE(shutdown.value("pending").toBool(), pending);
        QCOMPARE(form.Session().ShutDownTimer().isActive(), pending);
        if (pending) {
            const int left = shutdown.value("seconds_left").toInt();
            // Accepts 171 to 180 seconds left, which allows up to about ten seconds between the
            // red poll and the answer.
            QVERIFY2(left > 170 && left <= 180, qPrintable(QString::number(left)));
        }

        // The same for a person, with the same exit code.
        const Outcome text = Run({"--status"});
        QCOMPARE(text.exitCode, exitCode);
        const QString shown = QString::fromLocal8Bit(text.out);
        // The human form opens with the panel text and the level in parentheses, for example
        // "State: Normal (normal)".
        QVERIFY2(shown.startsWith("State: " + panel + " (" + level + ")"), qPrintable(shown));
        QVERIFY2(shown.contains(silent ? "  2 Ambient: --, --" : "  2 Ambient: 23.1 "),
                 qPrintable(shown));
        QCOMPARE(shown.contains("(stale: the unit is not answering)"), silent);
        QCOMPARE(shown.contains("Shutdown: pending, "), pending);

        // In Prometheus output, koldan_status carries the exit code, the evaporator sample appears
        // only for a fresh reading, and koldan_up is 0 only for the silent row.
        const Outcome metrics = Run({"--status", "--prometheus"});
        QCOMPARE(metrics.exitCode, exitCode);
        QVERIFY2(metrics.out.contains("\nkoldan_status " + QByteArray::number(exitCode) + '\n'),
                 metrics.out);
        QCOMPARE(metrics.out.contains("koldan_temperature_celsius{sensor=\"1\",name=\"Evaporator\"}"
                                      " -40.5\n"),
                 !silent);
        QCOMPARE(metrics.out.contains("\nkoldan_up 0\n"), silent);
    }

    // With nothing listening, the command fails fast with code 3: nothing on stdout and a single
    // line on stderr. Combining --json with --prometheus is also refused with 3.
    void noRunningCopyIsUnknownAtOnce()
    {
        const Outcome asked = Run({"--status", "--json"});
        QCOMPARE(asked.exitCode, 3);
        QVERIFY(asked.out.isEmpty());
        QVERIFY2(asked.err.count('\n') == 1 && asked.err.contains("no running copy"), asked.err);
        QVERIFY2(asked.ms < 1000, qPrintable(QString::number(asked.ms)));

        const Outcome wrong = Run({"--status", "--json", "--prometheus"});
        QCOMPARE(wrong.exitCode, 3);
        QVERIFY(wrong.err.contains("exclude each other"));
    }

    // Nothing a client sends makes the running copy do anything but answer, and a client that
    // never speaks is closed while the polls go on.
    void strayRequestsLeaveTheRunningCopyAlone()
    {
        RunningCopy copy;
        QVERIFY(copy.listening);
        copy.Poll(1);
        // restoreRequested must stay at zero through all the stray requests; the restore at the
        // end proves the spy would see one.
        QSignalSpy restored(&copy.instance, &SingleInstance::restoreRequested);
        MainWindow& form = *copy.window.form;
        // A 100 ms poll keeps the unit polled while the requests arrive. Reaching at least five
        // more polls shows the copy was never held up.
        form.Session().PollTimer().start(100);
        const int pollsBefore = copy.window.unit->StatusPolls();

        // This client connects and never writes; it must be closed within ten request timeouts.
        QLocalSocket mute;
        mute.connectToServer(SingleInstance::SocketPath());
        QVERIFY(mute.waitForConnected(2000));
        QSignalSpy muteClosed(&mute, &QLocalSocket::disconnected);
        bool closed = false;
        // The requests are an unknown verb, a verb with extra words, upper case, 200 bytes with no
        // newline, and raw bytes including a zero. Each must get the same error line and a closed
        // connection.
        for (const QByteArray& request :
             {QByteArray("shutdown\n"), QByteArray("status restore\n"), QByteArray("STATUS\n"),
              QByteArray(200, 'x'), QByteArray("\x01\x85\x04\n", 4)}) {
            QCOMPARE(Exchange(request, &closed), QByteArray("error: unknown request\n"));
            QVERIFY(closed);
        }
        QTRY_COMPARE_WITH_TIMEOUT(muteClosed.count(), 1, kRequestTimeoutMs * 10);
        QTRY_VERIFY(copy.window.unit->StatusPolls() >= pollsBefore + 5);
        QCOMPARE(restored.count(), 0);
        QVERIFY(form.isVisible());

        // Stops the fast poll and takes one controlled reading, so the status command sees a
        // normal unit and exits 0.
        form.Session().PollTimer().stop();
        copy.Poll(1);
        QCOMPARE(Run({"--status"}).exitCode, 0);
        // A valid restore gets no reply bytes but raises restoreRequested exactly once.
        QCOMPARE(Exchange("restore\n", &closed), QByteArray());
        QCOMPARE(restored.count(), 1);
    }

    // Even with the socket opened to everyone on purpose, another user's request is closed
    // unanswered: the running copy checks who is asking.
    void anotherUserIsTurnedAway()
    {
        // The system's Python: one installed under root's home is out of the stranger's reach.
        const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        // Changing user needs root; the test is skipped without it or without the tools.
        if (::getuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty() ||
            python.isEmpty())
            QSKIP("acting as another user needs root, setpriv and /usr/bin/python3");
        RunningCopy copy;
        QVERIFY(copy.listening);
        copy.Poll(1);
        const QString socketPath = SingleInstance::SocketPath();
        // runtime is the socket's folder and parent is that folder's parent. Both get execute for
        // others, so another user can reach the socket's path.
        const QFileInfo runtime(QFileInfo(socketPath).absolutePath());
        const QString parent = runtime.absolutePath();
        const auto modeOf = [](const QString& path) { return QFile::permissions(path); };
        const QFileDevice::Permissions runtimeMode = modeOf(runtime.filePath());
        const QFileDevice::Permissions parentMode = modeOf(parent);
        const QFileDevice::Permissions open = QFileDevice::Permissions(0x7777);
        QVERIFY(QFile::setPermissions(parent, parentMode | QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(runtime.filePath(), runtimeMode | QFileDevice::ExeOther));
        // Sets every read, write and execute flag on the socket file, so that the file mode alone
        // would admit any user.
        QVERIFY(QFile::setPermissions(socketPath, open));

        // The client prints "connected", sends a status request and prints the reply. A connection
        // that is closed or reset prints an empty line.
        const char* ask = "import socket, sys\n"
                          "s = socket.socket(socket.AF_UNIX)\n"
                          "s.settimeout(5)\n"
                          "s.connect(sys.argv[1])\n"
                          "print('connected', flush=True)\n"
                          "try:\n"
                          "    s.sendall(b'status\\n')\n"
                          "    print(s.recv(4096).decode())\n"
                          "except OSError:\n" // closed at once
                          "    print()\n";
        // Runs the Python client under setpriv with the given credentials. Stdout and stderr are
        // joined, so any error text also spoils the comparison.
        const auto askAs = [&](const QStringList& user) {
            QProcess client;
            QSignalSpy finished(&client, &QProcess::finished);
            client.start("setpriv", user + QStringList{python, "-c", ask, socketPath});
            finished.wait(10000);
            return client.readAllStandardOutput() + client.readAllStandardError();
        };
        // An unprivileged user and group id, with supplementary groups cleared, stands in as the
        // other user.
        const QByteArray stranger = askAs({"--reuid=65534", "--regid=65534", "--clear-groups"});
        const QByteArray owner = askAs({"--reuid=0"});
        // The modes are restored before the comparisons, because a failing QCOMPARE returns at
        // once and would leave the folders open.
        QFile::setPermissions(runtime.filePath(), runtimeMode);
        QFile::setPermissions(parent, parentMode);
        QCOMPARE(stranger, QByteArray("connected\n\n"));
        // The running copy's own user gets the JSON answer, whose first key is cpu.
        QVERIFY2(owner.startsWith("connected\n{\"cpu\""), owner);
    }

    // Many watchers at once leave room for a status request and a restore.
    void watchersDoNotStarveOtherRequests()
    {
        RunningCopy copy;
        QVERIFY(copy.listening);
        copy.Poll(1);
        QSignalSpy restored(&copy.instance, &SingleInstance::restoreRequested);
        std::vector<std::unique_ptr<QLocalSocket>> watchers;
        // Twenty clients each send watch; each must receive its first line before the copy counts
        // as watched.
        for (int i = 0; i < 20; ++i) {
            auto& watcher = watchers.emplace_back(std::make_unique<QLocalSocket>());
            watcher->connectToServer(SingleInstance::SocketPath());
            QVERIFY(watcher->waitForConnected(2000));
            watcher->write("watch\n");
        }
        for (auto& watcher : watchers)
            QTRY_VERIFY(watcher->canReadLine());
        QVERIFY(copy.instance.Watched());

        // With all watchers still connected, a status request and a restore must both be served.
        const Outcome asked = Run({"--status", "--json"});
        QCOMPARE(asked.exitCode, 0);
        QVERIFY2(asked.out.startsWith("{"), asked.err);
        bool closed = false;
        QCOMPARE(Exchange("restore\n", &closed), QByteArray());
        QCOMPARE(restored.count(), 1);
        for (auto& watcher : watchers)
            QCOMPARE(watcher->state(), QLocalSocket::ConnectedState);
    }

    void watchFollowsEveryEvaluation()
    {
        constexpr int kShortStaleMs = 2000;
        // Held by unique_ptr so that copy.reset() can end the running copy partway through the
        // test.
        auto copy = std::make_unique<RunningCopy>(kShortStaleMs);
        QVERIFY(copy->listening);
        copy->Poll(1, -300);
        QProcess watch;
        watch.setProcessEnvironment(WithoutDisplay());
        QSignalSpy finished(&watch, &QProcess::finished);
        watch.start(KOLDAN_EXECUTABLE, {"--status", "--watch", "--json"});
        QByteArray received;
        QList<QJsonObject> answers;
        // Splits stdout into lines and parses each as one JSON answer. A partial line stays in
        // received until its newline arrives.
        connect(&watch, &QProcess::readyReadStandardOutput, this, [&] {
            received += watch.readAllStandardOutput();
            while (received.contains('\n')) {
                const qsizetype end = received.indexOf('\n');
                answers << QJsonDocument::fromJson(received.left(end)).object();
                received.remove(0, end + 1);
            }
        });
        const auto evaporator = [](const QJsonObject& json) {
            return json["sensors"].toArray()[0].toObject()["celsius"].toDouble();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 10000); // the status at once
        // The first answer comes at once and carries the -300 tenths forced before the watch
        // started.
        QCOMPARE(evaporator(answers[0]), -30.0);
        copy->Poll(1, -310);
        // Code 84 is orange, so the -32.0 answer must report warning.
        copy->Poll(84, -320);
        copy->Poll(1, -330);
        // Then the unit falls silent: the watch hears that the reading has gone stale.
        copy->window.unit->SetSilent(true);
        copy->Poll(1);
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty() && answers.last()["stale"].toBool(), 10000);
        QList<double> evaluated;
        // Only fresh readings that differ from the previous one are kept, so a repeat from the
        // copy's own poll counts once.
        for (const QJsonObject& json : answers) {
            // The running copy's own 3 s poll may evaluate the same forced reading once more.
            if (!json["stale"].toBool() &&
                (evaluated.isEmpty() || evaluated.last() != evaporator(json)))
                evaluated << evaporator(json);
            if (evaporator(json) == -32.0)
                QCOMPARE(json["level"].toString(), "warning");
        }
        // seen is used only in the failure message, with an s marking stale answers.
        QStringList seen;
        for (const QJsonObject& json : answers)
            seen << QString::number(evaporator(json)) + (json["stale"].toBool() ? "s" : "");
        // The last three distinct fresh readings must be the three forced polls, in order.
        QVERIFY2(evaluated.mid(evaluated.size() - 3) == QList<double>({-31, -32, -33}),
                 qPrintable(seen.join(' ')));
        // The final answer is the stale one, whose level is unknown with exit code 3.
        QCOMPARE(answers.last()["level"].toString(), "unknown");
        QCOMPARE(answers.last()["exit_code"].toInt(), 3);

        // The running copy ends: so does the watch, with "unknown".
        copy.reset();
        // Ending the running copy must end the watch with code 3 and a message on stderr.
        QVERIFY(finished.wait(10000));
        QCOMPARE(watch.exitCode(), 3);
        QVERIFY(watch.readAllStandardError().contains("the running copy has ended"));
    }
};

QTEST_MAIN(TestStatusCommand)
#include "tst_status_command.moc"
