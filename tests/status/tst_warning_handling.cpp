// Warnings and the critical shutdown through the real window and the simulated unit, with the
// count-down and the waits shortened; the power-off request goes to a mocked logind on a bus
// of the test's own, notifications to a mocked notification service.
#include "app/LimitEdit.h"
#include "app/MessageBoxes.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/UnitMisbehaviour.h"
#include "app/WindowFixture.h"
#include "platform/AlarmSound.h"
#include "platform/MessageBox.h"
#include "platform/ShutdownInhibitor.h"
#include "platform/SignalWatcher.h"
#include "settings/SettingsKey.h"
#include "status/DbusMock.h"
#include "status/WarningHandler.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusArgument>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace koldan;

namespace {

const QString kCritical = "TEMPERATURE CRITICAL - SHUTTING DOWN";
const QString kCloseToCancel = "CLOSE CONTROL CENTER TO CANCEL SHUTDOWN";
const std::vector<std::uint8_t> kFinalCommand{0x01, 0x85, 0x04};
constexpr int kNormalEvaporator = -400; // tenths of a degree
constexpr int kLimitMs = 10000;
constexpr int kHourMs = 60 * 60 * 1000;
// Set in the environment of this test's own program started as the control centre that
// gets SIGTERM.
const QString kTerminationChild = "KOLDAN_TERMINATION_CHILD";

void Drain(StatusMessages* queue)
{
    while (!queue->Empty())
        queue->TakeOldest();
}

// The periodic ticks held: the unit is polled, and the status bar takes a message, when a
// test says so.
void HoldTicks(UnitSession& session)
{
    for (QTimer* timer :
         {&session.PollTimer(), &session.StatusTimer(), &session.WriteChangesTimer()})
        timer->stop();
}

bool IsWrite(const std::vector<std::uint8_t>& frame, int number)
{
    return frame.size() == 28 && frame[1] == number && frame[2] == 0x02;
}

// The exit's frames have gone out after the first `from`: they end with display line 2
// blanked.
bool ExitFramesSent(const SimulatedUnit& unit, std::size_t from)
{
    const auto frames = unit.Frames();
    return frames.size() > from && IsWrite(frames.back(), 7);
}

// The window with its periodic ticks held, so that each test decides when the unit is polled
// and when the status bar takes a message; sounds are recorded instead of played, each
// lasting soundMs, and the shutdown's announcement follows without its pause.
struct Scene {
    explicit Scene(int choice)
    {
        previousRecorder = SetSoundRecorder([this](const QString& path) {
            sounds << path;
            return soundMs;
        });
        UnitSession& session = window.Session();
        HoldTicks(session);
        Drain(session.StatusQueue());
        window.Settings().SetWarningChoice(choice);
        session.Warnings().SetWaits(session.ShutDownTimer().interval(), 10000, 0);
    }
    ~Scene()
    {
        window.form.reset();
        SetSoundRecorder(previousRecorder);
    }

    [[nodiscard]] bool Poll(int code, int evaporatorTenths = kNormalEvaporator)
    {
        window.unit->ForceStateCode(code);
        window.unit->ForceTemperatureTenths(1, evaporatorTenths);
        window.unit->ForceTemperatureTenths(2, 235);
        return koldan::Poll(*window.form);
    }
    QStringList Queue()
    {
        QStringList texts;
        for (const QString& text : Session().StatusQueue()->Texts())
            texts << text;
        return texts;
    }
    int FinalCommands() const
    {
        return static_cast<int>(std::ranges::count(window.unit->Frames(), kFinalCommand));
    }
    bool Pending()
    {
        return Session().ShutDownTimer().isActive() && Session().BlinkTimer().isActive();
    }
    UnitSession& Session() { return window.Session(); }
    WarningHandler& Warnings() { return window.Session().Warnings(); }
    QLabel* StatePanel() { return Find<QLabel>(*window.form, "SystemStatPanel"); }

    WindowFixture window;
    QStringList sounds;
    int soundMs = 0;
    SoundRecorder previousRecorder;
};

// The texts of the message boxes open over the window, in the order they opened.
QStringList OpenBoxes(const MainWindow& form)
{
    QStringList texts;
    for (const QMessageBox* box : form.findChildren<QMessageBox*>()) {
        if (box->isVisible())
            texts << box->text();
    }
    return texts;
}

bool SettingsStored()
{
    return QFileInfo::exists(SettingsKey::Location());
}

// The window's own boxes instead of the fixture's record of their texts, until the guard
// ends: every box opened and not answered is then closed.
auto WithRealBoxes()
{
    const MessagePresenter recording = SetMessagePresenter(OpenMessageBox);
    return qScopeGuard([recording] {
        CloseModalBoxes();
        SetMessagePresenter(recording);
    });
}

void OpenAbout(MainWindow& form)
{
    Find<QAction>(form, "AboutAction")->trigger();
}

QComboBox* WarningChoiceBox(MainWindow& form)
{
    return Find<QComboBox>(form, "WarningHandlingComboBox");
}

} // namespace

class TestWarningHandling : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(DbusMock::StartPrivateSystemBus(systemBus));
        logind = std::make_unique<DbusMock>("logind", "org.freedesktop.login1", true);
        notifications = std::make_unique<DbusMock>("notification_daemon",
                                                   "org.freedesktop.Notifications", false);
        QVERIFY(logind->WaitUntilReady());
        QVERIFY(notifications->WaitUntilReady());
    }
    void cleanupTestCase()
    {
        logind.reset();
        notifications.reset();
        systemBus.terminate();
        systemBus.waitForFinished(5000);
    }

    // Each row: the user's choice, then one evaluation per state code.
    void warningActions_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("evaporatorTenths");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<bool>("animating");
        QTest::addColumn<bool>("broughtForward");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("line1Critical");
        // Error-log records: one per warning action and one per start of a shutdown.
        QTest::addColumn<int>("records");
        const int normal = kNormalEvaporator;
        QTest::newRow("ignore, lasting warning")
            << int(IgnoreChoice) << QList<int>{84, 84, 84} << normal << 0 << false << false << false
            << false << 3;
        QTest::newRow("sound at every evaluation of a lasting warning")
            << int(AlarmSoundChoice) << QList<int>{84, 84, 81} << normal << 3 << false << false
            << false << false << 3;
        QTest::newRow("blinking while the warning lasts")
            << int(BlinkingTrayIconChoice) << QList<int>{82} << normal << 0 << true << false
            << false << false << 1;
        QTest::newRow("blinking stops with the warning")
            << int(BlinkingTrayIconChoice) << QList<int>{82, 1} << normal << 0 << false << false
            << false << false << 1;
        QTest::newRow("window brought forward")
            << int(OpenControlCenterChoice) << QList<int>{84} << normal << 0 << false << true
            << false << false << 1;
        QTest::newRow("fault code starts the shutdown")
            << int(IgnoreChoice) << QList<int>{85} << normal << 0 << true << false << true << true
            << 2;
        QTest::newRow("fault for one evaluation: cancelled, line 1 kept")
            << int(IgnoreChoice) << QList<int>{80, 1} << normal << 0 << false << false << false
            << true << 2;
        // A sensor at its shut-down limit under a green state: no warning action.
        QTest::newRow("sensor alarm starts the shutdown without the action")
            << int(AlarmSoundChoice) << QList<int>{1} << 10 << 0 << true << false << true << true
            << 1;
    }
    void warningActions()
    {
        QFETCH(int, choice);
        QFETCH(QList<int>, codes);
        QFETCH(int, evaporatorTenths);
        Scene scene(choice);
        MainWindow& form = *scene.window.form;
        UnitSession& session = scene.Session();
        // The blink's own alarm and texts are blinkTicks' business: none while polls run.
        session.BlinkTimer().setInterval(kHourMs);
        form.hide(); // in the tray: only "Open control center" brings it back
        QVERIFY(session.Line1Timer().isActive());
        const int recordsBefore = ErrorRecords(form);
        for (int code : codes)
            QVERIFY(scene.Poll(code, evaporatorTenths));
        QTEST(ErrorRecords(form) - recordsBefore, "records");

        QTEST(int(scene.sounds.size()), "sounds");
        for (const QString& path : scene.sounds)
            QCOMPARE(path, QFileInfo(session.AppDirectory() + "Alarm.wav").absoluteFilePath());
        QTEST(form.Tray().Animating(), "animating");
        QTEST(form.isVisible(), "broughtForward");
        QTEST(scene.Pending(), "pending");
        QFETCH(bool, line1Critical);
        // The field holds the whole text (the unit's line 1 shows its first 16 characters);
        // the alternation of line 1 stays stopped also after a cancel.
        QCOMPARE(Find<QComboBox>(form, "PrimaryTextComboBox")->currentText() == kCritical,
                 line1Critical);
        QCOMPARE(session.Line1Timer().isActive(), !line1Critical);
        if (line1Critical) {
            QVERIFY(scene.window.Settings().Pending(ChangeGroup::PrimaryText) &&
                    scene.window.Settings().Pending(ChangeGroup::DisplayParams));
            QVERIFY(scene.Queue().contains(kCloseToCancel));
        }
    }

    // The field keeps the shutdown's whole text and the unit's line 1 its first 16
    // characters; typing is what stays within 16.
    void lineOneFieldKeepsTheShutdownText()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        QVERIFY(scene.Poll(85));
        QVERIFY(WriteChanges(form));
        auto* primary = Find<QComboBox>(form, "PrimaryTextComboBox");
        QCOMPARE(primary->currentText(), kCritical);
        QCOMPARE(scene.window.unit->DisplayLine1(), std::string("TEMPERATURE CRIT"));
        QLineEdit* edit = primary->lineEdit();
        edit->setFocus();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "XY");
        QCOMPARE(edit->text(), kCritical.chopped(1)); // shortened, never lengthened
        edit->clear();
        QTest::keyClicks(edit, "ABCDEFGHIJKLMNOPQRST");
        QCOMPARE(edit->text(), QString("ABCDEFGHIJKLMNOP"));
    }

    void furtherRedEvaluationsKeepTheCountdown()
    {
        Scene scene(IgnoreChoice);
        scene.Warnings().SetWaits(10000, 0, 0);
        QVERIFY(scene.Poll(85));
        QTest::qWait(1500);
        QVERIFY(scene.Poll(87));
        QVERIFY(scene.Pending());
        // A coarse timer may move its deadline by 5 %: 10000 +- 500 ms had it started again.
        QVERIFY(scene.Session().ShutDownTimer().remainingTime() < 9250);
    }

    // The blink tick toggles red and silver; with fewer than five texts queued it also
    // announces the shutdown twice and sounds the alarm.
    void blinkTicks()
    {
        Scene scene(IgnoreChoice);
        StatusMessages* queue = scene.Session().StatusQueue();
        // Queued before the answer, so that the first blink already finds five texts.
        for (const char* text : {"a", "b"})
            queue->Append(text);
        QVERIFY(scene.Poll(85));
        QCOMPARE(queue->Count(), 5);
        QLabel* panel = scene.StatePanel();
        QTRY_COMPARE_WITH_TIMEOUT(TextColour(panel), StatusColourSilver, kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(TextColour(panel), StatusColourRed, kLimitMs);
        QCOMPARE(queue->Count(), 5);
        QVERIFY(scene.sounds.isEmpty());

        Drain(queue);
        QTRY_COMPARE_WITH_TIMEOUT(queue->Count(), 6, kLimitMs);
        QTest::qWait(700);
        QCOMPARE(scene.Queue(), QStringList({kCritical, kCloseToCancel, kCritical, kCloseToCancel,
                                             kCritical, kCloseToCancel}));
        QCOMPARE(scene.sounds.size(), 3);
    }

    // The tick: setup reset, "Shutting down....", the settings gone, one power-off request,
    // and after the wait the unit's final command; again at every tick while red.
    void shutdownTick()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        Choose(WarningChoiceBox(form), IgnoreChoice); // stored: the settings exist
        QVERIFY(QFileInfo::exists(SettingsKey::Location()));
        auto* evaporatorWarning = Find<LimitEdit>(form, "Sensor1Alm");
        evaporatorWarning->setValue(-5);
        const int before = int(logind->Calls("PowerOff").size());
        scene.Warnings().SetWaits(300, 200, 0);
        QVERIFY(scene.Poll(85));

        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(logind->Calls("PowerOff").size(), before + 1, kLimitMs);
        QCOMPARE(logind->Calls("PowerOff").last(), QString("False"));
        QVERIFY(!QFileInfo::exists(SettingsKey::Location()));
        QVERIFY(scene.Queue().contains("Shutting down...."));
        QCOMPARE(evaporatorWarning->value(), -10);
        QCOMPARE(WarningChoiceBox(form)->currentIndex(), int(AlarmSoundChoice));
        QVERIFY(scene.Pending());

        QTRY_VERIFY_WITH_TIMEOUT(scene.FinalCommands() >= 2, kLimitMs);
        QVERIFY(scene.Poll(1));
        QVERIFY(!scene.Pending());
        QTRY_COMPARE_WITH_TIMEOUT(int(logind->Calls("PowerOff").size()),
                                  before + scene.FinalCommands(), kLimitMs);
    }

    // The unit keeps being polled during the wait before the final command: a condition
    // that clears then is seen, and no further tick comes.
    void conditionClearsDuringTheWait()
    {
        Scene scene(IgnoreChoice);
        UnitSession& session = scene.Session();
        scene.Warnings().SetWaits(300, 2000, 0);
        session.PollTimer().setInterval(100);
        QVERIFY(scene.Poll(85));
        session.PollTimer().start();
        bool clearedBeforeFinalCommand = false;
        QLabel* panel = scene.StatePanel();
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (scene.Queue().contains("Shutting down...."))
                scene.window.unit->ForceStateCode(1);
            if (panel->text() == "Normal" && !session.ShutDownTimer().isActive() &&
                scene.Queue().contains("Shutting down...."))
                clearedBeforeFinalCommand |= scene.FinalCommands() == 0;
        });
        watch.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(clearedBeforeFinalCommand);
        QTest::qWait(600);
        QCOMPARE(scene.FinalCommands(), 1);
    }

    // A sound that takes real time while the unit is polled and the panel blinks: the
    // evaluations go on during it, the count-down keeps falling across them, and exactly one
    // power-off request comes when it runs out.
    void alarmThatTakesRealTimeKeepsTheCountdown()
    {
        Scene scene(AlarmSoundChoice);
        scene.soundMs = 1000;
        UnitSession& session = scene.Session();
        const int countdownMs = 4000;
        scene.Warnings().SetWaits(countdownMs, 500, 0);
        session.PollTimer().setInterval(250);
        scene.window.unit->ForceStateCode(85);
        QList<int> remaining;
        int evaluationsDuringASound = 0;
        bool faulty = true;
        int notCritical = 0;
        connect(&session, &UnitSession::evaluated, this, [&](const StatusSnapshot& snapshot) {
            notCritical += faulty && snapshot.level != StatusLevel::Critical; // silver blinks
            evaluationsDuringASound += scene.Warnings().Sound().Playing();
            if (snapshot.shutdownPending && !scene.Queue().contains("Shutting down...."))
                remaining << session.ShutDownTimer().remainingTime();
        });
        const int before = int(logind->Calls("PowerOff").size());
        QElapsedTimer clock;
        clock.start();
        session.PollTimer().start();
        QTRY_COMPARE_WITH_TIMEOUT(int(logind->Calls("PowerOff").size()), before + 1, kLimitMs);
        const qint64 tookMs = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        faulty = false;
        scene.window.unit->ForceStateCode(1);
        QTRY_VERIFY_WITH_TIMEOUT(!scene.Pending(), kLimitMs);

        QCOMPARE(notCritical, 0);
        QVERIFY2(tookMs < countdownMs + 1500, qPrintable(QString::number(tookMs)));
        QVERIFY(remaining.size() >= 8);
        for (int i = 1; i < remaining.size(); ++i)
            QVERIFY2(remaining[i] < remaining[i - 1], qPrintable(QString::number(i)));
        QVERIFY(evaluationsDuringASound >= 4);
        // The lasting fault sounds the alarm again whenever the last sound has ended.
        QVERIFY(scene.sounds.size() >= 3 && scene.sounds.size() <= 7);
        QCOMPARE(int(logind->Calls("PowerOff").size()), before + 1);
    }

    // A box left open while the alarm sounds (the About box, nobody clicks it) holds up
    // neither the unit's poll nor the count-down.
    void boxOpenDuringTheAlarm()
    {
        Scene scene(AlarmSoundChoice);
        scene.soundMs = 800;
        MainWindow& form = *scene.window.form;
        UnitSession& session = scene.Session();
        scene.Warnings().SetWaits(2000, 300, 0);
        session.PollTimer().setInterval(250);
        scene.window.unit->ForceStateCode(85);
        const auto closeBoxes = WithRealBoxes();
        const int before = int(logind->Calls("PowerOff").size());
        int evaluationsInTheBox = 0;
        connect(&session, &UnitSession::evaluated, this,
                [&] { evaluationsInTheBox += OpenBoxes(form).isEmpty() ? 0 : 1; });
        session.PollTimer().start();
        QTRY_VERIFY_WITH_TIMEOUT(scene.Warnings().Sound().Playing(), kLimitMs);
        OpenAbout(form);
        QCOMPARE(OpenBoxes(form), QStringList{kAppCaption}); // returned with the box open
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, 2 * kLimitMs);
        QCOMPARE(OpenBoxes(form), QStringList{kAppCaption}); // still open: nobody clicked
        QCOMPARE(int(logind->Calls("PowerOff").size()), before + 1);
        QVERIFY(evaluationsInTheBox >= 6);
    }

    // The error log cannot be written: the record of each warning evaluation fails with an
    // "Error: " box. Left open, the box holds up nothing: the unit is still polled, the same
    // failure again makes no second box, a red state starts the shutdown, and a new text is
    // still shown.
    void errorBoxLeftOpen()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        UnitSession& session = scene.Session();
        const QString errorLog = session.ErrorLog()->FileName();
        QFile::remove(errorLog);
        QVERIFY(QDir().mkpath(errorLog)); // a folder in its place: not writable, also for root
        const auto closeBoxes = WithRealBoxes();
        int evaluations = 0;
        connect(&session, &UnitSession::evaluated, this, [&] { ++evaluations; });
        session.PollTimer().setInterval(100);
        scene.window.unit->ForceStateCode(82); // "FAN FAILED": a warning, each with a record
        session.PollTimer().start();
        QTRY_VERIFY_WITH_TIMEOUT(evaluations >= 5, kLimitMs);
        // One box, over the window and modal to it alone: the program goes on beneath it.
        const QList<QMessageBox*> open = form.findChildren<QMessageBox*>();
        QCOMPARE(open.size(), 1);
        QVERIFY(open[0]->isVisible());
        QCOMPARE(open[0]->parentWidget(), &form);
        QCOMPARE(open[0]->windowModality(), Qt::WindowModal);
        const QString box = open[0]->text();
        QVERIFY2(box.startsWith("Error: ") && box.contains(errorLog), qPrintable(box));

        // The unit goes red with the box still open: it is still polled, and the shutdown
        // starts and is announced.
        scene.window.unit->ForceStateCode(85);
        QTRY_VERIFY_WITH_TIMEOUT(scene.Pending(), kLimitMs);
        QVERIFY(scene.Queue().contains(kCritical));
        QVERIFY(scene.Queue().contains(kCloseToCancel));
        QCOMPARE(scene.StatePanel()->text(), QString("TEMPERATURE FAILURE"));
        const int evaluationsWhenRed = evaluations;
        QTRY_VERIFY_WITH_TIMEOUT(evaluations >= evaluationsWhenRed + 3, kLimitMs);
        QCOMPARE(OpenBoxes(form), QStringList{box}); // the same failure: no second box
        OpenAbout(form);
        QCOMPARE(OpenBoxes(form), QStringList({box, kAppCaption}));
        CloseModalBoxes();
        QVERIFY(OpenBoxes(form).isEmpty());
    }

    // The settings deleted by the tick stay deleted until the unit has its final command,
    // although the write-changes tick runs and everything is pending after the reset.
    void settingsStayDeletedThroughTheWait()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        UnitSession& session = scene.Session();
        WarningHandler& warnings = scene.Warnings();
        Choose(WarningChoiceBox(form), IgnoreChoice); // stored: the settings exist
        QVERIFY(SettingsStored());
        warnings.SetWaits(300, 1500, 0);
        session.WriteChangesTimer().setInterval(100);
        session.WriteChangesTimer().start();
        QVERIFY(scene.Poll(85));
        bool storedDuringTheWait = false;
        int ticksDuringTheWait = 0;
        connect(&session.WriteChangesTimer(), &QTimer::timeout, this, [&] {
            if (warnings.FinalCommandOwed()) {
                ++ticksDuringTheWait;
                storedDuringTheWait |= SettingsStored();
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(warnings.FinalCommandOwed(), kLimitMs);
        QVERIFY(!SettingsStored());
        // The unit still reports 85: no second count-down within the test, or its tick would
        // delete the settings again right after they were stored.
        warnings.SetWaits(kHourMs, 1500, 0);
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(ticksDuringTheWait >= 10);
        QVERIFY(!storedDuringTheWait);
        // Afterwards the reset setup goes to the unit and into the settings as usual.
        QTRY_VERIFY_WITH_TIMEOUT(SettingsStored(), kLimitMs);
    }

    // The window closed during the wait: the final command goes before the exit frames, and
    // the logind lock taken for the wait is let go.
    void closingDuringTheWaitSendsTheFinalCommand()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        WarningHandler& warnings = scene.Warnings();
        warnings.SetWaits(200, 60000, 0);
        QVERIFY(scene.Poll(85));
        QTRY_VERIFY_WITH_TIMEOUT(warnings.FinalCommandOwed(), kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Inhibitors().contains("shutdown;Koldan Control Centre;"),
                                 kLimitMs);
        QVERIFY(Inhibitors().endsWith(";delay"));
        QVERIFY(warnings.Inhibitor().Held());
        const auto sentBefore = scene.window.unit->Frames().size();
        form.close();
        // The exit's frames go out on the exchange thread after close() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(ExitFramesSent(*scene.window.unit, sentBefore + 1), kLimitMs);
        const auto frames = scene.window.unit->Frames();
        QCOMPARE(frames[sentBefore], kFinalCommand);
        QCOMPARE(scene.FinalCommands(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!Inhibitors().contains("Koldan Control Centre"), kLimitMs);
    }

    // logind announces the shutdown it holds back for the lock: the final command goes at
    // once and the lock is let go, so the system need not wait out its delay.
    void announcedShutdownGetsTheFinalCommandAtOnce()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        WarningHandler& warnings = scene.Warnings();
        warnings.SetWaits(200, 60000, 0);
        QVERIFY(scene.Poll(85));
        QTRY_VERIFY_WITH_TIMEOUT(warnings.Inhibitor().Held(), kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(warnings.FinalCommandOwed(), kLimitMs);
        QCOMPARE(scene.FinalCommands(), 0);
        QVERIFY(logind->EmitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "PrepareForShutdown", "b", {true}));
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(!warnings.FinalCommandOwed());
        QTRY_VERIFY_WITH_TIMEOUT(!Inhibitors().contains("Koldan Control Centre"), kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!scene.Session().Exchange().Busy(), kLimitMs);
        const auto sentBefore = scene.window.unit->Frames().size();
        form.close();
        QTRY_VERIFY_WITH_TIMEOUT(ExitFramesSent(*scene.window.unit, sentBefore), kLimitMs);
        QCOMPARE(scene.FinalCommands(), 1); // not again at exit
    }

    // SIGTERM (logind ending the session after the power-off request) during the wait: the
    // process sends the final command, lets go of its lock and exits 0.
    void terminationDuringTheWait()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kTerminationChild, "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setReadChannel(QProcess::StandardOutput);
        const int before = int(logind->Calls("PowerOff").size());
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("waiting\n"),
                                 2 * kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(logind->Calls("PowerOff").size()), before + 1, kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Inhibitors().contains("Koldan Control Centre"), kLimitMs);
        child.terminate(); // SIGTERM
        if (!child.waitForFinished(kLimitMs)) {
            child.kill();
            child.waitForFinished(5000);
            QFAIL("the program did not end after SIGTERM");
        }
        out += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The frames the unit got after the wait began: the final command first.
        const QList<QByteArray> frames = out.mid(out.indexOf("waiting\n") + 8).split('\n');
        QVERIFY2(frames.size() >= 3, out.constData());
        QCOMPARE(frames[0], QByteArray("01 85 04"));
        QCOMPARE(out.count("01 85 04"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!Inhibitors().contains("Koldan Control Centre"), kLimitMs);
    }

    void refusedPowerOffIsShown()
    {
        QVERIFY(logind->ReplaceMethod(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PowerOff", "b",
            "raise dbus.exceptions.DBusException('Access denied by policy', "
            "name='org.freedesktop.DBus.Error.AccessDenied')"));
        const auto restore = qScopeGuard([this] {
            logind->ReplaceMethod("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PowerOff", "b", "");
        });
        Scene scene(IgnoreChoice);
        scene.Warnings().SetWaits(300, 300, 0);
        QVERIFY(scene.Poll(85));
        const QString refusal = "Shutdown refused by the system: Access denied by policy";
        QTRY_VERIFY_WITH_TIMEOUT(scene.Queue().contains(refusal), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(scene.Pending()); // the alarm goes on
        QTRY_VERIFY_WITH_TIMEOUT(Notified(refusal, 2), kLimitMs);
    }

    void simulatedUnitNeverPowersOff()
    {
        Scene scene(IgnoreChoice);
        scene.Session().SetSimulatedUnit(true);
        scene.Warnings().SetWaits(300, 100, 0);
        const auto before = logind->Calls("PowerOff").size();
        QVERIFY(scene.Poll(85));
        QTRY_VERIFY_WITH_TIMEOUT(scene.FinalCommands() >= 2, kLimitMs);
        const QString text = "Shutting down.... (simulated unit: the computer stays on)";
        QVERIFY(scene.Queue().contains(text));
        QTRY_VERIFY_WITH_TIMEOUT(Notified(text, 2), kLimitMs);
        QTest::qWait(200);
        QCOMPARE(logind->Calls("PowerOff").size(), before);
    }

    void warningChoiceIsStoredAndLoaded()
    {
        {
            WindowFixture window;
            Choose(WarningChoiceBox(*window.form), OpenControlCenterChoice);
            QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("Warning handling Index"),
                     std::optional<int>(2));
        }
        WindowFixture window;
        QCOMPARE(WarningChoiceBox(*window.form)->currentIndex(), 2);
        QCOMPARE(window.Settings().WarningChoice(), int(OpenControlCenterChoice));
    }

    // The controls beside the simulated unit's panel change what it reports.
    void misbehaviourControls()
    {
        Scene scene(IgnoreChoice);
        MainWindow& form = *scene.window.form;
        QLabel* panel = scene.StatePanel();
        UnitMisbehaviour controls(*scene.window.unit);
        controls.FaultCode->setCurrentIndex(controls.FaultCode->findData(82));
        QVERIFY(Poll(form));
        QCOMPARE(panel->text(), QString("FAN FAILED"));

        controls.FaultCode->setCurrentIndex(0);
        controls.EvaporatorDegrees->setValue(3);
        controls.EvaporatorCheck->setChecked(true);
        controls.RearFanStopped->setChecked(true);
        QVERIFY(Poll(form));
        QCOMPARE(Find<QLabel>(form, "TempStat1")->text(), QString("ALARM"));
        QCOMPARE(Find<QLabel>(form, "FanRPM2")->text(), QString("0 RPM"));
        QVERIFY(Find<QLabel>(form, "FanRPM1")->text() != "0 RPM");
        QVERIFY(scene.Pending());

        controls.Silent->setChecked(true);
        Drain(scene.Session().StatusQueue());
        QVERIFY(Poll(form));
        QVERIFY(scene.Queue().contains("USB connection lost - retrying"));
        // Nothing new evaluated: the silence is shown, and the pending shutdown goes on.
        QCOMPARE(panel->text(), QString("No answer from the unit"));
        QVERIFY(scene.Pending());
    }

private:
    // logind's inhibitor locks as it lists them: what, who, why and mode of each.
    QString Inhibitors() const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors");
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        QStringList locks;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint user = 0, process = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> user >> process;
            list.endStructure();
            locks << QStringList{what, who, why, mode}.join(';');
        }
        list.endArray();
        return locks.join('\n');
    }
    bool Notified(const QString& text, int urgency) const
    {
        for (const QString& call : notifications->Calls("Notify"))
            if (call.contains(text) && call.contains(QString("\"urgency\": %1").arg(urgency)))
                return true;
        return false;
    }

    QProcess systemBus;
    std::unique_ptr<DbusMock> logind;
    std::unique_ptr<DbusMock> notifications;
};

namespace {

// The control centre as a desktop session runs it, up to the wait after its power-off
// request: "waiting" on stdout, then SIGTERM ends it the way the program's main() wires the
// signal (close the boxes, then the window); the frames the unit got from the wait on follow
// in hex, one a line.
int RunTerminationChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SignalWatcher watcher;
    int code = 0;
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        HoldTicks(session);
        window.Settings().SetWarningChoice(IgnoreChoice);
        session.Warnings().SetWaits(300, 60000, 0);
        QObject::connect(&watcher, &SignalWatcher::terminationRequested, &app, [&form] {
            CloseModalBoxes();
            QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
        });
        std::size_t waitingFrom = 0;
        QObject::connect(&session.ShutDownTimer(), &QTimer::timeout, &app, [&] {
            if (!session.Warnings().FinalCommandOwed() || waitingFrom != 0)
                return;
            waitingFrom = window.unit->Frames().size();
            std::printf("waiting\n");
            std::fflush(stdout);
        });
        window.unit->ForceStateCode(85);
        Poll(form);
        code = QApplication::exec();
        // The exit's frames go out on the exchange thread after the window has closed.
        if (!QTest::qWaitFor([&] { return ExitFramesSent(*window.unit, waitingFrom); }, kLimitMs))
            std::fprintf(stderr, "the exit's frames did not go out\n");
        const auto frames = window.unit->Frames();
        for (std::size_t i = waitingFrom; i < frames.size(); ++i) {
            QByteArray hex(reinterpret_cast<const char*>(frames[i].data()),
                           static_cast<qsizetype>(frames[i].size()));
            std::printf("%s\n", hex.toHex(' ').constData());
        }
        std::fflush(stdout);
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(qPrintable(kTerminationChild)))
        return RunTerminationChild(argc, argv);
    QApplication app(argc, argv);
    TestWarningHandling test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_warning_handling.moc"
