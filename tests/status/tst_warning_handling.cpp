// Warnings and the critical shutdown through the real window and the simulated unit, with the
// count-down and the waits shortened; the power-off request goes to a mocked logind on a bus
// of the test's own, notifications to a mocked notification service.
#include "app/Panels.h"
#include "app/TrayIcon.h"
#include "app/UnitMisbehaviour.h"
#include "app/WindowFixture.h"
#include "platform/AlarmSound.h"
#include "settings/SettingsKey.h"
#include "status/DbusMock.h"
#include "status/StatusColours.h"
#include "status/WarningHandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace koldan;

namespace {

const QString kCritical = "TEMPERATURE CRITICAL - SHUTTING DOWN";
const QString kCloseToCancel = "CLOSE CONTROL CENTER TO CANCEL SHUTDOWN";
const std::vector<std::uint8_t> kFinalCommand{0x01, 0x85, 0x04};
constexpr int kNormalEvaporator = -400; // tenths of a degree
constexpr int kLimitMs = 10000;

void Drain(StatusMessages* queue)
{
    while (!queue->Empty())
        queue->TakeOldest();
}

// The window with its periodic ticks held, so that each test decides when the unit is polled
// and when the status bar takes a message; sounds are recorded instead of played.
struct Scene {
    explicit Scene(int choice)
    {
        previousRecorder = SetSoundRecorder([this](const QString& path) { sounds << path; });
        TForm1& form = *window.form;
        for (QTimer* timer : {form.UpdateDataTimer, form.StatusTimer, form.WriteChangesTimer})
            timer->stop();
        Drain(form.StatusQueue());
        form.WarningHandlingComboBox->setCurrentIndex(choice);
    }
    ~Scene()
    {
        window.form.reset();
        SetSoundRecorder(previousRecorder);
    }

    void Poll(int code, int evaporatorTenths = kNormalEvaporator)
    {
        window.unit->ForceStateCode(code);
        window.unit->ForceTemperatureTenths(1, evaporatorTenths);
        window.unit->ForceTemperatureTenths(2, 235);
        window.form->UpdateDataTimerTimer();
    }
    QStringList Queue() const
    {
        QStringList texts;
        for (const QString& text : window.form->StatusQueue()->Texts())
            texts << text;
        return texts;
    }
    int FinalCommands() const
    {
        return static_cast<int>(
            std::count(window.unit->Frames().begin(), window.unit->Frames().end(), kFinalCommand));
    }
    bool Pending() const
    {
        return window.form->ShutDownTimer->isActive() && window.form->BlinkTimer->isActive();
    }

    WindowFixture window;
    QStringList sounds;
    SoundRecorder previousRecorder;
};

// The records in the error log: every line after the column titles and the blank line.
int ErrorRecords(const TForm1& form)
{
    QFile log(form.ErrorLog->FileName());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return std::max(0, static_cast<int>(log.readAll().count("\r\n")) - 2);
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
        TForm1& form = *scene.window.form;
        form.hide(); // in the tray: only "Open control center" brings it back
        QVERIFY(form.DisplayIntervalTimer->isActive());
        const int recordsBefore = ErrorRecords(form);
        for (int code : codes)
            scene.Poll(code, evaporatorTenths);
        QTEST(ErrorRecords(form) - recordsBefore, "records");

        QTEST(int(scene.sounds.size()), "sounds");
        for (const QString& path : scene.sounds)
            QCOMPARE(path, QFileInfo(form.AppDirectory + "Alarm.wav").absoluteFilePath());
        QTEST(form.TrayIcon1->Animating(), "animating");
        QTEST(form.isVisible(), "broughtForward");
        QTEST(scene.Pending(), "pending");
        QFETCH(bool, line1Critical);
        // The field holds the 16 characters the unit's line 1 shows; the alternation of
        // line 1 stays stopped also after a cancel.
        QCOMPARE(form.PrimaryTextComboBox->currentText() == kCritical.left(16), line1Critical);
        QCOMPARE(form.DisplayIntervalTimer->isActive(), !line1Critical);
        if (line1Critical) {
            QVERIFY(form.PrimaryTextPending && form.DisplayParamsPending);
            QVERIFY(scene.Queue().contains(kCloseToCancel));
        }
    }

    void furtherRedEvaluationsKeepTheCountdown()
    {
        Scene scene(IgnoreChoice);
        scene.window.form->Warnings()->SetWaits(10000, 0, 0);
        scene.Poll(85);
        QTest::qWait(1500);
        scene.Poll(87);
        QVERIFY(scene.Pending());
        // A coarse timer may move its deadline by 5 %: 10000 +- 500 ms had it started again.
        QVERIFY(scene.window.form->ShutDownTimer->remainingTime() < 9250);
    }

    // The blink tick toggles red and silver; with fewer than five texts queued it also
    // announces the shutdown twice and sounds the alarm.
    void blinkTicks()
    {
        Scene scene(IgnoreChoice);
        TForm1& form = *scene.window.form;
        scene.Poll(85);
        for (const char* text : {"a", "b"})
            form.StatusQueue()->Append(text);
        QCOMPARE(form.StatusQueue()->Count(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(TextColour(form.SystemStatPanel), StatusColourSilver, kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(TextColour(form.SystemStatPanel), StatusColourRed, kLimitMs);
        QCOMPARE(form.StatusQueue()->Count(), 5);
        QVERIFY(scene.sounds.isEmpty());

        Drain(form.StatusQueue());
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusQueue()->Count(), 6, kLimitMs);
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
        TForm1& form = *scene.window.form;
        Choose(form.WarningHandlingComboBox, IgnoreChoice); // stored: the settings exist
        QVERIFY(QFileInfo::exists(SettingsKey::Location()));
        form.SensorAlm[0]->setValue(-5);
        const int before = int(logind->Calls("PowerOff").size());
        form.Warnings()->SetWaits(300, 200, 0);
        scene.Poll(85);

        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(logind->Calls("PowerOff").size(), before + 1, kLimitMs);
        QCOMPARE(logind->Calls("PowerOff").last(), QString("False"));
        QVERIFY(!QFileInfo::exists(SettingsKey::Location()));
        QVERIFY(scene.Queue().contains("Shutting down...."));
        QCOMPARE(form.SensorAlm[0]->value(), -10);
        QCOMPARE(form.WarningHandlingComboBox->currentIndex(), int(AlarmSoundChoice));
        QVERIFY(scene.Pending());

        QTRY_VERIFY_WITH_TIMEOUT(scene.FinalCommands() >= 2, kLimitMs);
        scene.Poll(1);
        QVERIFY(!scene.Pending());
        QTRY_COMPARE_WITH_TIMEOUT(int(logind->Calls("PowerOff").size()),
                                  before + scene.FinalCommands(), kLimitMs);
    }

    // The unit keeps being polled during the wait before the final command: a condition
    // that clears then is seen, and no further tick comes.
    void conditionClearsDuringTheWait()
    {
        Scene scene(IgnoreChoice);
        TForm1& form = *scene.window.form;
        form.Warnings()->SetWaits(300, 2000, 0);
        form.UpdateDataTimer->setInterval(100);
        scene.Poll(85);
        form.UpdateDataTimer->start();
        bool clearedBeforeFinalCommand = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (scene.Queue().contains("Shutting down...."))
                scene.window.unit->ForceStateCode(1);
            if (form.SystemStatPanel->text() == "Normal" && !form.ShutDownTimer->isActive() &&
                scene.Queue().contains("Shutting down...."))
                clearedBeforeFinalCommand |= scene.FinalCommands() == 0;
        });
        watch.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(clearedBeforeFinalCommand);
        QTest::qWait(600);
        QCOMPARE(scene.FinalCommands(), 1);
    }

    // A shutdown tick that falls due while a sound plays waits for its end: its own wait
    // must not hold up the poll that played the sound.
    void shutdownTickWaitsForTheSound()
    {
        Scene scene(AlarmSoundChoice);
        TForm1& form = *scene.window.form;
        form.Warnings()->SetWaits(60000, 100, 0);
        scene.Poll(85);
        bool fellDue = false;
        bool ranDuringTheSound = false;
        const SoundRecorder recorder = SetSoundRecorder([&](const QString&) {
            if (std::exchange(fellDue, true))
                return;
            form.Warnings()->ShutDownTimerTimer();
            ranDuringTheSound = scene.Queue().contains("Shutting down....");
        });
        scene.Poll(85);
        QVERIFY(fellDue);
        QVERIFY(!ranDuringTheSound);
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(scene.Queue().contains("Shutting down...."));
        SetSoundRecorder(recorder);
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
        scene.window.form->Warnings()->SetWaits(300, 300, 0);
        scene.Poll(85);
        const QString refusal = "Shutdown refused by the system: Access denied by policy";
        QTRY_VERIFY_WITH_TIMEOUT(scene.Queue().contains(refusal), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(scene.FinalCommands(), 1, kLimitMs);
        QVERIFY(scene.Pending()); // the alarm goes on
        QTRY_VERIFY_WITH_TIMEOUT(Notified(refusal, 2), kLimitMs);
    }

    void simulatedUnitNeverPowersOff()
    {
        Scene scene(IgnoreChoice);
        scene.window.form->Warnings()->SetSimulatedUnit(true);
        scene.window.form->Warnings()->SetWaits(300, 100, 0);
        const auto before = logind->Calls("PowerOff").size();
        scene.Poll(85);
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
            Choose(window.form->WarningHandlingComboBox, OpenControlCenterChoice);
            QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("Warning handling Index"),
                     std::optional<int>(2));
        }
        WindowFixture window;
        QCOMPARE(window.form->WarningHandlingComboBox->currentIndex(), 2);
    }

    // The controls beside the simulated unit's panel change what it reports.
    void misbehaviourControls()
    {
        Scene scene(IgnoreChoice);
        TForm1& form = *scene.window.form;
        UnitMisbehaviour controls(*scene.window.unit);
        controls.FaultCode->setCurrentIndex(controls.FaultCode->findData(82));
        form.UpdateDataTimerTimer();
        QCOMPARE(form.SystemStatPanel->text(), QString("FAN FAILED"));

        controls.FaultCode->setCurrentIndex(0);
        controls.EvaporatorDegrees->setValue(3);
        controls.EvaporatorCheck->setChecked(true);
        controls.RearFanStopped->setChecked(true);
        form.UpdateDataTimerTimer();
        QCOMPARE(form.TempStat[0]->text(), QString("ALARM"));
        QCOMPARE(form.FanRPM2->text(), QString("0 RPM"));
        QVERIFY(form.FanRPM1->text() != "0 RPM");
        QVERIFY(scene.Pending());

        controls.Silent->setChecked(true);
        Drain(form.StatusQueue());
        form.UpdateDataTimerTimer();
        QVERIFY(scene.Queue().contains("USB connection lost - retrying"));
        // Nothing new evaluated: the silence is shown, and the pending shutdown goes on.
        QCOMPARE(form.SystemStatPanel->text(), QString("No answer from the unit"));
        QVERIFY(scene.Pending());
    }

private:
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

QTEST_MAIN(TestWarningHandling)
#include "tst_warning_handling.moc"
