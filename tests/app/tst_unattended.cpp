// What a user who keeps the window in the tray is told, through the real window and the
// simulated unit, with notifications going to a mocked notification service: a unit that
// stops answering, and a start at login with no unit or with start-up problems.
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"
#include "status/NotificationCalls.h"
#include "status/WarningHandler.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace koldan;

namespace {

constexpr int kLimitMs = 10000;

enum class Silence { NoAnswer, Unplugged };

// Takes every queued text into the status bar, then one tick more: what the bar settles on.
QStringList StatusBarTexts(MainWindow& form)
{
    const auto* bar = Find<QStatusBar>(form, "MainStatusBar");
    QStringList shown;
    for (int tick = 0; tick < 12; ++tick) {
        form.Session().OnStatusTick();
        shown << bar->currentMessage();
    }
    return shown;
}

QLabel* Panel(const MainWindow& form)
{
    return Find<QLabel>(form, "SystemStatPanel");
}

} // namespace

Q_DECLARE_METATYPE(Silence)
Q_DECLARE_METATYPE(koldan::StartOrigin)

class TestUnattended : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(StartNotificationService(notifications)); }
    void cleanupTestCase() { notifications.reset(); }

    void silentUnit_data()
    {
        QTest::addColumn<Silence>("silence");
        QTest::addColumn<bool>("critical"); // a shutdown is pending when the unit falls silent
        QTest::addColumn<QString>("panel");
        QTest::newRow("no answer") << Silence::NoAnswer << false << "No answer from the unit";
        QTest::newRow("unplugged") << Silence::Unplugged << false << "Unit unplugged";
        QTest::newRow("no answer while critical")
            << Silence::NoAnswer << true << "No answer from the unit";
    }
    // Stale readings are never shown as a healthy unit; the warning action does not run, a
    // pending shutdown goes on, and the unit's answer withdraws what silence put up.
    void silentUnit()
    {
        QFETCH(Silence, silence);
        QFETCH(bool, critical);
        QFETCH(QString, panel);
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QVERIFY(HoldTicks(form));
        Choose(Find<QComboBox>(form, "WarningHandlingComboBox"), BlinkingTrayIconChoice);
        window.unit->ForceStateCode(critical ? 80 : 1);
        const qsizetype initial = NotificationCalls(*notifications).size();
        QVERIFY(Poll(form));
        QCOMPARE(session.ShutDownTimer().isActive(), critical);
        auto* evaporator = Find<QLabel>(form, "Temp1");
        QVERIFY(evaporator->text() != "--");
        StatusBarTexts(form);
        // What the first poll notified has come in (the shutdown's notice, when critical).
        if (critical)
            QTRY_VERIFY_WITH_TIMEOUT(NotificationCalls(*notifications).size() > initial, kLimitMs);
        QTest::qWait(200);
        const qsizetype start = NotificationCalls(*notifications).size();

        if (silence == Silence::NoAnswer)
            window.unit->SetSilent(true);
        else
            window.unit->Unplug();
        for (int poll = 0; poll < 3; ++poll)
            QVERIFY(Poll(form));

        QCOMPARE(Panel(form)->text(), panel);
        if (critical) {
            QVERIFY(session.ShutDownTimer().isActive());
            QVERIFY(session.BlinkTimer().isActive());
        } else {
            QCOMPARE(TextColour(Panel(form)), StatusColourOrange);
            QVERIFY(!form.Tray().Animating()); // no warning action for silence
        }
        for (const char* field : {"Temp1", "TempStat1", "FanRPM1", "FanRPM2"})
            QCOMPARE(Find<QLabel>(form, field)->text(), QString("--"));
        const QStringList bar = StatusBarTexts(form);
        QVERIFY2(!bar.contains("Status: ok"), qPrintable(bar.join(" | ")));
        QCOMPARE(form.Tray().Hint(), panel);
        const StatusSnapshot snapshot = session.CurrentSnapshot();
        // A silent unit's last reading is current for the stale time; no unit, none at all.
        QCOMPARE(snapshot.stale, silence != Silence::NoAnswer);
        QCOMPARE(snapshot.link,
                 silence == Silence::NoAnswer ? UnitLink::Silent : UnitLink::Unplugged);

        QTRY_VERIFY_WITH_TIMEOUT(Sent(start).size() >= 1, kLimitMs);
        QTest::qWait(200);
        QList<NotificationCall> sent = Sent(start);
        QCOMPARE(sent.size(), 1); // one notification for three silent polls
        QCOMPARE(sent[0].summary, panel);
        QVERIFY(sent[0].hints.contains(critical ? "\"urgency\": 2" : "\"urgency\": 1"));

        // The unit answers again: evaluated as usual, the silence withdrawn.
        window.unit->ForceStateCode(1);
        if (silence == Silence::NoAnswer)
            window.unit->SetSilent(false);
        else
            window.unit->Plug();
        QVERIFY(Poll(form));
        QCOMPARE(Panel(form)->text(), QString("Normal"));
        QCOMPARE(TextColour(Panel(form)), StatusColourGreen);
        QVERIFY(evaporator->text() != "--");
        QVERIFY(!session.CurrentSnapshot().stale);
        QTRY_COMPARE_WITH_TIMEOUT(Sent(start).size(), 2, kLimitMs);
        sent = Sent(start);
        if (critical) {
            QCOMPARE(sent[1].summary, QString("Shutdown cancelled: the unit reports Normal"));
        } else {
            QVERIFY(sent[1].close);
            QCOMPARE(sent[1].id, FreshNotificationId(NotificationCalls(*notifications), start));
        }
        QCOMPARE(StatusBarTexts(form).last(), QString("Status: ok"));
    }

    // Started at login with no unit: no box and no end; the tray says so and the start-up
    // runs once the unit is plugged in.
    void loginWithoutTheUnitWaitsForIt()
    {
        WindowFixture window(/*unitPresent=*/false, /*show=*/false, {}, StartOrigin::Login);
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QVERIFY(!form.TerminationRequested());
        QVERIFY(window.messages.isEmpty());
        QVERIFY(session.WaitingForUnit());
        QVERIFY(form.Tray().Disconnected());
        QVERIFY(form.Tray().Hint().contains("not connected"));
        QVERIFY(!session.PollTimer().isActive());
        QVERIFY(window.unit->Frames().empty());
        form.StartInTray();

        window.unit->Plug();
        QTRY_VERIFY_WITH_TIMEOUT(!session.WaitingForUnit(), kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.StartupComplete(), kLimitMs);
        QVERIFY(!window.unit->Frames().empty()); // the start-up's reads went out
        QVERIFY(session.PollTimer().isActive());
        QVERIFY(!form.Tray().Disconnected());
        window.unit->ForceStateCode(1);
        QVERIFY(Poll(form));
        QCOMPARE(Panel(form)->text(), QString("Normal"));
        QVERIFY(!form.Tray().Hint().contains("not connected"));
        QVERIFY(window.messages.isEmpty());
    }

    // A start-up problem is a box when the user started the program, and a notification and
    // a status bar text at login, where start-up goes on at once.
    void startupProblemsAtLogin_data()
    {
        QTest::addColumn<StartOrigin>("origin");
        QTest::newRow("from the menu") << StartOrigin::User;
        QTest::newRow("at login") << StartOrigin::Login;
    }
    void startupProblemsAtLogin()
    {
        QFETCH(StartOrigin, origin);
        // A folder stands where the operation log belongs: its first record cannot be written.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QFile::remove(data + "/Operatation.log"); // written by the windows before
        QVERIFY(QDir().mkpath(data + "/Operatation.log"));
        const qsizetype start = NotificationCalls(*notifications).size();
        WindowFixture window(true, false, {}, origin);
        QVERIFY(QDir(data + "/Operatation.log").removeRecursively());
        MainWindow& form = *window.form;
        QVERIFY(form.Session().StartupComplete());
        QVERIFY(form.Session().PollTimer().isActive());
        if (origin == StartOrigin::User) {
            QCOMPARE(window.messages.size(), 1);
            return;
        }
        QVERIFY(window.messages.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Sent(start).size(), 1, kLimitMs);
        const QString told = Sent(start)[0].body;
        QVERIFY2(told.contains("Operatation.log"), qPrintable(told));
        QVERIFY(StatusBarTexts(form).contains(told));
    }

private:
    QList<NotificationCall> Sent(qsizetype start) const
    {
        return NotificationCalls(*notifications).mid(start);
    }

    std::unique_ptr<DbusMock> notifications;
};

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
