// The notification that follows the unit's condition, on a mocked notification service: what
// it says for each condition, and how it is replaced, withdrawn and ended with a notice.
#include "status/ConditionNotifier.h"
#include "status/NotificationCalls.h"

#include <QTest>

using namespace koldan;

namespace {

constexpr int kLimitMs = 10000;

SensorSnapshot Sensor(int number, const QString& name, int celsius, StatusLevel level,
                      int warningLimit = 5, int shutdownLimit = 0)
{
    SensorSnapshot sensor;
    sensor.number = number;
    sensor.name = name;
    sensor.connected = true;
    sensor.celsius = celsius;
    sensor.level = level;
    sensor.higher = true;
    sensor.warningLimit = warningLimit;
    sensor.shutdownLimit = shutdownLimit;
    return sensor;
}

StatusSnapshot Snapshot(const QString& stateText, StatusLevel level, int stateCode = 1)
{
    StatusSnapshot snapshot;
    snapshot.lastAnswer = QDateTime(QDate(2026, 12, 13), QTime(4, 12, 33));
    snapshot.stale = false;
    snapshot.stateText = stateText;
    snapshot.level = level;
    snapshot.stateCode = stateCode;
    snapshot.sensors[0] = Sensor(1, "Evaporator", -40, StatusLevel::Normal, -10, 0);
    return snapshot;
}

StatusSnapshot Pending(StatusSnapshot snapshot, int secondsLeft)
{
    snapshot.shutdownPending = true;
    snapshot.shutdownSecondsLeft = secondsLeft;
    return snapshot;
}

StatusSnapshot Silent(UnitLink link, const QString& stateText)
{
    StatusSnapshot snapshot = Snapshot(stateText, StatusLevel::Warning);
    snapshot.stale = true;
    snapshot.link = link;
    return snapshot;
}

StatusSnapshot CpuWarning(int celsius)
{
    StatusSnapshot snapshot = Snapshot("Warning", StatusLevel::Warning);
    snapshot.sensors[1] = Sensor(2, "CPU", celsius, StatusLevel::Warning);
    return snapshot;
}

} // namespace

class TestConditionNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        notifications = std::make_unique<DbusMock>("notification_daemon",
                                                   "org.freedesktop.Notifications", false);
        QVERIFY(notifications->WaitUntilReady());
        // As the desktop's servers take it: the id closed is unsigned.
        QVERIFY(notifications->ReplaceMethod("/org/freedesktop/Notifications",
                                             "org.freedesktop.Notifications", "CloseNotification",
                                             "u", ""));
    }
    void cleanupTestCase() { notifications.reset(); }

    void countdownText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole minutes") << 180 << "3 min";
        QTest::newRow("minutes and seconds") << 160 << "2 min 40 s";
        QTest::newRow("under a minute") << 45 << "45 s";
        QTest::newRow("due") << 0 << "0 s";
    }
    void countdownText()
    {
        QFETCH(int, seconds);
        QTEST(CountdownText(seconds), "text");
    }

    // Titled with the state panel's text; the body says what the status bar says, with the
    // sensor, its reading and the limit in the user's unit.
    void describeCondition_data()
    {
        QTest::addColumn<StatusSnapshot>("snapshot");
        QTest::addColumn<QString>("summary"); // empty: no notification
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("body"); // a part of the body

        QTest::newRow("normal") << Snapshot("Normal", StatusLevel::Normal) << "" << 0 << "";
        QTest::newRow("not yet answered")
            << Snapshot("Initializing", StatusLevel::Unknown) << "" << 0 << "";
        QTest::newRow("sensor warning") << CpuWarning(7) << "Warning" << 1
                                        << "Temperature warning on CPU: 7\u00B0C, warning "
                                           "limit 5\u00B0C";
        StatusSnapshot fahrenheit = CpuWarning(7);
        fahrenheit.useCelsius = false;
        fahrenheit.sensors[1].warningLimit = 41;
        QTest::newRow("sensor warning in Fahrenheit")
            << fahrenheit << "Warning" << 1
            << "Temperature warning on CPU: 45\u00B0F, warning limit 41\u00B0F";
        QTest::newRow("fan failed")
            << Snapshot("FAN FAILED", StatusLevel::Warning, 82) << "FAN FAILED" << 1
            << "FAN FAILED - One or both of the fans isn't working "
               "properly";
        QTest::newRow("sensor failed, counting down")
            << Pending(Snapshot("SENSOR FAILED", StatusLevel::Critical, 83), 160) << "SENSOR FAILED"
            << 2
            << "SENSOR FAILED\nThe computer shuts down in 2 min 40 s. Close the control "
               "centre to cancel.";
        StatusSnapshot alarm = Snapshot("ALARM", StatusLevel::Critical);
        alarm.sensors[0] = Sensor(1, "Evaporator", 0, StatusLevel::Critical, -10, 0);
        QTest::newRow("sensor alarm") << Pending(alarm, 180) << "ALARM" << 2
                                      << "Temperature critical on Evaporator: 0\u00B0C, "
                                         "shutdown limit 0\u00B0C\nThe computer shuts down "
                                         "in 3 min.";
        QTest::newRow("silent") << Silent(UnitLink::Silent, "No answer from the unit")
                                << "No answer from the unit" << 1
                                << "does not answer on USB. Its last answer came at 04:12:33.";
        QTest::newRow("unplugged while counting down")
            << Pending(Silent(UnitLink::Unplugged, "Unit unplugged"), 20) << "Unit unplugged" << 2
            << "no longer connected to USB. Its last answer came at 04:12:33. Its "
               "temperatures and fans are unknown until it answers.\nThe computer shuts "
               "down in 20 s.";
    }
    void describeCondition()
    {
        QFETCH(StatusSnapshot, snapshot);
        QFETCH(QString, summary);
        QFETCH(int, urgency);
        QFETCH(QString, body);
        const std::optional<NotificationContent> content = DescribeCondition(snapshot);
        QCOMPARE(content.has_value(), !summary.isEmpty());
        if (!content)
            return;
        QCOMPARE(content->summary, summary);
        QCOMPARE(static_cast<int>(content->urgency), urgency);
        QVERIFY2(content->body.contains(body), qPrintable(content->body));
    }

    // One notification through a warning, a critical count-down and its cancellation, then
    // a new one for silence, withdrawn when the unit answers again.
    void followsTheCondition()
    {
        ConditionNotifier notifier;
        qint64 now = 0;
        notifier.SetClock([&now] { return now; });
        const qsizetype start = Calls().size();
        const auto sent = [&] { return Calls().mid(start); };

        notifier.Follow(Snapshot("Normal", StatusLevel::Normal));
        notifier.Follow(CpuWarning(7));
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 1, kLimitMs);
        NotificationCall first = sent()[0];
        QVERIFY(!first.close);
        QCOMPARE(first.id, 0u);
        QCOMPARE(first.summary, QString("Warning"));
        QVERIFY(first.body.contains("CPU: 7"));
        QVERIFY(first.hints.contains("\"urgency\": 1"));
        QVERIFY(first.hints.contains("\"desktop-entry\": \"koldan-control\""));
        const quint32 id = FreshId(start);

        // The same condition with a new reading waits 20 s; a new condition is shown at once,
        // in the same notification.
        now += 3000;
        notifier.Follow(CpuWarning(8));
        now += 3000;
        const StatusSnapshot failed = Snapshot("SENSOR FAILED", StatusLevel::Critical, 83);
        notifier.Follow(Pending(failed, 180));
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 2, kLimitMs);
        QCOMPARE(sent()[1].id, id);
        QCOMPARE(sent()[1].summary, QString("SENSOR FAILED"));
        QVERIFY(sent()[1].body.contains("in 3 min."));
        QVERIFY(sent()[1].hints.contains("\"urgency\": 2"));

        // The count-down is brought up to date at most every 20 s.
        for (int left = 177; left >= 150; left -= 3) {
            now += 3000;
            notifier.Follow(Pending(failed, left));
        }
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 3, kLimitMs);
        QCOMPARE(sent()[2].id, id);
        QVERIFY2(sent()[2].body.contains("in 2 min 39 s."), qPrintable(sent()[2].body));

        // The condition clears: the count-down on screen becomes the cancel notice.
        now += 3000;
        notifier.Follow(Snapshot("Normal", StatusLevel::Normal));
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 4, kLimitMs);
        QCOMPARE(sent()[3].id, id);
        QCOMPARE(sent()[3].summary, QString("Shutdown cancelled: the unit reports Normal"));
        QVERIFY(sent()[3].hints.contains("\"urgency\": 1"));

        // Silence is a new notification, withdrawn when the unit answers again.
        now += 3000;
        notifier.Follow(Silent(UnitLink::Silent, "No answer from the unit"));
        notifier.Follow(Silent(UnitLink::Silent, "No answer from the unit"));
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 5, kLimitMs);
        QCOMPARE(sent()[4].id, 0u);
        QCOMPARE(sent()[4].summary, QString("No answer from the unit"));
        notifier.Follow(Snapshot("Normal", StatusLevel::Normal));
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 6, kLimitMs);
        QVERIFY(sent()[5].close);
        QVERIFY(sent()[5].id != 0u);
        QVERIFY(sent()[5].id != id);

        QTest::qWait(200);
        QCOMPARE(sent().size(), 6); // nothing more while all is normal
    }

    // A change that comes before the server has answered with the id still replaces.
    void replacesBeforeTheIdIsKnown()
    {
        ConditionNotifier notifier;
        const qsizetype start = Calls().size();
        notifier.Follow(CpuWarning(7));
        notifier.Follow(Snapshot("FAN FAILED", StatusLevel::Warning, 82));
        notifier.Follow(Snapshot("Normal", StatusLevel::Normal));
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 2, kLimitMs);
        const QList<NotificationCall> sent = Calls().mid(start);
        QVERIFY(!sent[0].close);
        QVERIFY(sent[1].close);
        QCOMPARE(sent[1].id, FreshId(start));
        QTest::qWait(200);
        QCOMPARE(Calls().size(), start + 2); // "FAN FAILED" was overtaken by the end
    }

    // "Ignore" keeps warnings quiet, but a critical count-down and a silent unit are told.
    void ignoredWarningsStayQuiet()
    {
        ConditionNotifier notifier;
        notifier.SetWarningsIgnored([] { return true; });
        const qsizetype start = Calls().size();
        notifier.Follow(CpuWarning(7));
        notifier.Follow(Snapshot("FAN FAILED", StatusLevel::Warning, 82));
        QTest::qWait(200);
        QCOMPARE(Calls().size(), start);
        notifier.Follow(Silent(UnitLink::Silent, "No answer from the unit"));
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 1, kLimitMs);
        QCOMPARE(Calls().mid(start)[0].summary, QString("No answer from the unit"));
        notifier.Follow(Pending(Snapshot("SENSOR FAILED", StatusLevel::Critical, 83), 180));
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 2, kLimitMs);
        QCOMPARE(Calls().mid(start)[1].summary, QString("SENSOR FAILED"));
    }

    // Closing the control centre ends a pending shutdown: the count-down says so.
    void closingCancelsTheCountDown()
    {
        ConditionNotifier notifier;
        const qsizetype start = Calls().size();
        notifier.Follow(Pending(Snapshot("TO SLOW", StatusLevel::Critical, 80), 180));
        notifier.ControlCentreClosing(); // before the server's answer: the wait is on the bus
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 2, kLimitMs);
        const QList<NotificationCall> sent = Calls().mid(start);
        QCOMPARE(sent[1].id, FreshId(start));
        QCOMPARE(sent[1].summary, QString("Shutdown cancelled: the control centre was closed"));
    }

    // A count-down that starts again is shown at once, not at the next refresh.
    void newCountdownReplacesAtOnce()
    {
        ConditionNotifier notifier;
        qint64 now = 0;
        notifier.SetClock([&now] { return now; });
        const qsizetype start = Calls().size();
        const StatusSnapshot failed = Snapshot("SENSOR FAILED", StatusLevel::Critical, 83);
        notifier.Follow(Pending(failed, 15));
        now += 3000;
        notifier.Follow(Pending(failed, 12));
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 1, kLimitMs);
        now += 3000;
        notifier.Follow(Pending(failed, 180));
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 2, kLimitMs);
        const NotificationCall renewed = Calls()[start + 1];
        QCOMPARE(renewed.id, FreshId(start));
        QVERIFY2(renewed.body.contains("in 3 min."), qPrintable(renewed.body));
    }

    // At exit a condition on screen gives way to the notice that the unit is no longer
    // watched, in its place; nothing about the condition stays.
    void exitWithdrawsTheCondition()
    {
        const qsizetype start = Calls().size();
        {
            ConditionNotifier notifier;
            notifier.Follow(CpuWarning(7));
            QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 1, kLimitMs);
            notifier.ControlCentreClosing();
        }
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), start + 2, kLimitMs);
        const NotificationCall last = Calls()[start + 1];
        QVERIFY(!last.close);
        QCOMPARE(last.id, FreshId(start));
        QCOMPARE(last.summary, QString("Koldan Control Centre closed"));
        QVERIFY(last.body.contains("no longer watched"));
        QVERIFY(last.hints.contains("\"urgency\": 1"));

        // Asked to power off: what is shown is withdrawn.
        const qsizetype later = Calls().size();
        {
            ConditionNotifier notifier;
            notifier.Follow(Pending(Snapshot("TO SLOW", StatusLevel::Critical, 80), 0));
            QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), later + 1, kLimitMs);
            notifier.ControlCentreClosing(true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), later + 2, kLimitMs);
        QVERIFY(Calls()[later + 1].close);
        QCOMPARE(Calls()[later + 1].id, FreshId(later));
        QTest::qWait(200);
        QCOMPARE(Calls().size(), later + 2);
    }

private:
    QList<NotificationCall> Calls() const { return NotificationCalls(*notifications); }
    quint32 FreshId(qsizetype at) const { return FreshNotificationId(Calls(), at); }

    std::unique_ptr<DbusMock> notifications;
};

QTEST_MAIN(TestConditionNotifier)
#include "tst_condition_notifier.moc"
