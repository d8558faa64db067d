// The main window as the user and the unit see it: start-up, status bar, tray, help, exit.
#include "app/HeaterReduction.h"
#include "app/HelpWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"
#include "link/PacketFormats.h"
#include "session/SessionTimings.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

using namespace koldan;

namespace {

using Frame = std::vector<std::uint8_t>;

// Builds the three-byte read request exactly as it appears on the wire: start marker, packet
// number, end marker. Tests compare whole frames against it, so Read(1) matches only a bare
// request for packet 1.
Frame Read(std::uint8_t number)
{
    return {kFrameStart, number, kFrameEnd};
}

// Copies a request's bytes into a Frame so it compares directly with what SimulatedUnit::Frames
// recorded.
Frame Bytes(const PacketRequest& request)
{
    return {request.bytes.begin(), request.bytes.end()};
}

// Gathers every item text of a box in index order; an empty box gives an empty list, so callers
// that take first() or last() rely on the box having items.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The exit's last frame, line 2 blanked, has reached the unit.
bool ExitSent(const SimulatedUnit& unit)
{
    const std::vector<Frame> frames = unit.Frames();
    // Only the newest recorded frame counts, because the blank LinePacket 7 is what the exit sends
    // last; tests poll this until the exit sequence has finished, and an empty recording counts as
    // not sent.
    return !frames.empty() && frames.back() == Bytes(LinePacket(7, {}));
}

bool IsWrite(const Frame& frame, int number)
{
    // Tells a write from a read by length: writes are 28-byte frames, like fanReset below, while
    // reads from Read are three bytes; the second byte is the packet number in both.
    return frame.size() == 28 && frame[1] == number;
}

} // namespace

// Each private slot is one QtTest case, and each builds its own WindowFixture around a simulated
// unit, so no window or unit outlives its case.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // The window shows the start-up's own status read at once, long before the first poll:
    // a rear fan standing still as the warning "Stopped", and "--" where it has no reading.
    void firstEvaluationIsTheStartupsStatusRead()
    {
        QElapsedTimer sinceLaunch;
        // The clock starts before the fixture, so the bound below covers construction and start-up
        // together.
        sinceLaunch.start();
        // The callback forces sensor 0 to -330 tenths (-33.0 °C) and the two fans to 1700 and 0
        // RPM; the start-up read has to see these values for the checks below to pass.
        WindowFixture window(true, true, [](SimulatedUnit& unit) {
            unit.ForceTemperatureTenths(0, -330);
            unit.ForceFanRpm(1700, 0);
        });
        MainWindow& form = *window.form;
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(form, "Temp1")->text(), QString("-33°C"), 2000);
        // The poll timer runs every 3000 ms, so a reading shown within 1500 ms of launch cannot
        // have come from the first poll.
        QVERIFY2(sinceLaunch.elapsed() < 1500, qPrintable(QString::number(sinceLaunch.elapsed())));
        // StatusPolls counts status reads the simulated unit answered; a count of one means only
        // the start-up's read has happened.
        QCOMPARE(window.unit->StatusPolls(), 1); // no poll yet: the start-up's read
        QCOMPARE(Find<QLabel>(form, "FanRPM1")->text(), QString("1700 RPM"));
        QCOMPARE(Find<QLabel>(form, "Fan2StatusLabel")->text(), QString("Stopped"));
        // A fan at 0 RPM is shown in StatusColourOrange, the colour that goes with the Warning
        // level checked below.
        QCOMPARE(Find<QLabel>(form, "Fan2StatusLabel")->palette().color(QPalette::WindowText),
                 StatusColourOrange);
        const StatusSnapshot snapshot = window.Session().CurrentSnapshot();
        QCOMPARE(snapshot.fans[1].level, StatusLevel::Warning);
        // The warning on fan index 1 carries over to the snapshot's overall level, with every
        // other reading normal.
        QCOMPARE(snapshot.level, StatusLevel::Warning);

        // Waiting for a unit, nothing reads as a value.
        WindowFixture waiting(false, true, {}, StartOrigin::Login);
        // Unlike failedLinkOpenEndsWithoutSending, where a default start with no unit ends the
        // program, a start from StartOrigin::Login with no unit leaves the session waiting.
        QVERIFY(waiting.Session().WaitingForUnit());
        for (const char* name : {"Temp1", "FanRPM1", "FanRPM2"})
            QCOMPARE(Find<QLabel>(*waiting.form, name)->text(), QString("--"));
        // No reading has arrived, so the snapshot is marked stale rather than showing values.
        QVERIFY(waiting.Session().CurrentSnapshot().stale);
    }

    // Fixes the start-up order on the wire: reads of packets 1, 2, 3 and 6, then one write of
    // packet 3 that restores the fan speeds. Only the first five frames are fixed, because the
    // poll timer may already be running.
    void startupReadsTheUnitThenResetsTheFans()
    {
        // A unit whose fans run other speeds than "Normal": 10000, 0x1111/0x2222 front,
        // boot -18.0, kept words 0x0101..0x0404, rear 0x3333/0x4444, kept bytes A0..A3.
        const PacketData fanBoot{0x10, 0x27, 0x11, 0x11, 0x22, 0x22, 0x4C, 0xFF,
                                 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04,
                                 0x33, 0x33, 0x44, 0x44, 0xA0, 0xA1, 0xA2, 0xA3};
        WindowFixture window(true, true,
                             [&](SimulatedUnit& unit) { unit.SetFanBootData(fanBoot); });
        // No message box text was collected, so start-up raised no error.
        QVERIFY(window.messages.isEmpty());
        const std::vector<Frame> frames = window.unit->Frames();
        // The poll may have begun meanwhile; nothing else is written to the unit's records.
        QVERIFY(frames.size() >= 5);
        // Frames after the fifth may be poll reads or line writes, but none of them may be a
        // second write of packet 2 or 3.
        for (std::size_t i = 5; i < frames.size(); ++i)
            QVERIFY(!IsWrite(frames[i], 2) && !IsWrite(frames[i], 3));
        QCOMPARE(frames[0], Read(1));
        QCOMPARE(frames[1], Read(2));
        QCOMPARE(frames[2], Read(3));
        QCOMPARE(frames[3], Read(6));

        // Packet 03: "Normal" on both fans (2100; 1600, 1800; 1600, 1800), the boot
        // temperature and the kept words and bytes as the unit sent them.
        const Frame fanReset{0x01, 0x03, 0x02, 0x34, 0x08, 0x40, 0x06, 0x08, 0x07, 0x4C,
                             0xFF, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x40,
                             0x06, 0x08, 0x07, 0xA0, 0xA1, 0xA2, 0xA3, 0x04};
        // Whole-frame compare: a change to any byte the reset should carry over unchanged from
        // fanBoot fails here.
        QCOMPARE(frames[4], fanReset);

        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QVERIFY(session.StartupComplete());
        QCOMPARE(Find<QLabel>(form, "OperHours")->text(), QString("1234"));
        // Looked up by object name, so renaming that QTimer breaks this check.
        auto* heating = session.findChild<QTimer*>("HeatingCountDownTimer");
        QVERIFY(heating);
        // Each row pairs a session timer with its expected interval in ms and whether start-up
        // leaves it running; the heating, shut-down and blink timers start idle.
        struct {
            QTimer* timer;
            int interval;
            bool active;
        } timers[] = {{&session.WriteChangesTimer(), 4000, true},
                      {&session.Line1Timer(), 5000, true},
                      {&session.MaintainTimer(), 30000, true},
                      {&session.HoursTimer(), 3600000, true},
                      {&session.PollTimer(), 3000, true},
                      {&session.StatusTimer(), 1500, true},
                      {heating, 60000, false},
                      {&session.ShutDownTimer(), 180000, false},
                      {&session.BlinkTimer(), 300, false}};
        for (const auto& t : timers) {
            // HoursTimer's 3600000 ms is one hour and PollTimer's 3000 ms is the poll pace other
            // cases rely on.
            QCOMPARE(t.timer->interval(), t.interval);
            QCOMPARE(t.timer->isActive(), t.active);
        }
    }

    // Checks that the fan reset waits until the records have actually been read, then happens
    // exactly once after the unit starts answering.
    void unitSilentAtStartGetsNoRecordWrittenUntilItIsRead()
    {
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetSilent(true); });
        SimulatedUnit& unit = *window.unit;
        MainWindow& form = *window.form;
        // HoldTicks hands ticking to the test, so only the Poll calls below drive the session.
        QVERIFY(HoldTicks(form));
        for (const Frame& frame : unit.Frames())
            QVERIFY(!IsWrite(frame, 2) && !IsWrite(frame, 3)); // no 03 of zeros
        // FanBootRead stays false while every read went unanswered, which is what keeps the reset
        // back.
        QVERIFY(!form.Session().Packets().FanBootRead());

        unit.ClearRecording();
        QVERIFY(Poll(form)); // still silent
        // While the unit is silent, each poll tries only the status read of packet 1.
        QCOMPARE(unit.Frames().back(), Read(1));

        unit.SetSilent(false); // the unit answers again: its records are read, then reset
        unit.ClearRecording();
        QVERIFY(Poll(form));
        const std::vector<Frame> frames = unit.Frames();
        // The recovering poll sends five frames: the first is left unchecked, the next three read
        // packets 1, 2 and 3, and the last is the reset.
        QCOMPARE(frames.size(), std::size_t{5});
        QCOMPARE(frames[1], Read(1));
        QCOMPARE(frames[2], Read(2));
        QCOMPARE(frames[3], Read(3));
        // The expected reset starts from the unit's own record with only the five speed fields set
        // to the "Normal" values, so every other field must round-trip unchanged.
        FanBootRecord expected;
        DecodeFanBoot(unit.FanBootData(), expected);
        expected.FirstSpeedField = 2100;
        expected.FrontMinSpeed = 1600;
        expected.FrontMaxSpeed = 1800;
        expected.RearMinSpeed = 1600;
        expected.RearMaxSpeed = 1800;
        QCOMPARE(frames[4], Bytes(FanBootPacket(expected)));

        unit.ClearRecording();
        QVERIFY(Poll(form)); // read once, reset once
        // The next poll sends just two frames, with no second read of the records and no second
        // reset.
        QCOMPARE(unit.Frames().size(), std::size_t{2});
    }

    void recordsNeverReadAreNotWrittenAtExit()
    {
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetSilent(true); });
        MainWindow& form = *window.form;
        QVERIFY(HoldTicks(form));
        // Two hours counted on from none: above 0, yet packet 02 was never read.
        form.Session().OnHoursTick();
        form.Session().OnHoursTick();
        QCOMPARE(Find<QLabel>(form, "OperHours")->text(), QString("1"));
        // The unit answers again before the exit, so any write of packet 2 or 3 would show up in
        // the recording.
        window.unit->SetSilent(false);
        window.unit->ClearRecording();
        // Closing the window also runs the exit sequence; ExitSent tells when it has finished.
        form.close();
        QTRY_VERIFY_WITH_TIMEOUT(ExitSent(*window.unit), kSettleMs);
        for (const Frame& frame : window.unit->Frames())
            QVERIFY(frame[1] != 2 && frame[1] != 3); // only the display lines are blanked
    }

    void windowShowsItsCaptionsAndLists()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        // The version in the title matches the text of the About box in trayClicks.
        QCOMPARE(form.windowTitle(), QString("Koldan Control Centre 1.24"));
        auto* tabs = Find<QTabWidget>(form, "Tabs");
        QCOMPARE(tabs->currentIndex(), 0);
        // The clock page is no tab: nothing reaches it.
        const QStringList titles{"System", "Setup", "Display", "Misc.", "History"};
        QCOMPARE(tabs->count(), titles.size());
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(tabs->tabText(i), titles[i]);
        // The clock page exists as a widget but is both disabled and hidden.
        QVERIFY(!Find(form, "RtcPage")->isEnabled());
        QVERIFY(!Find(form, "RtcPage")->isVisible());
        auto* heater = Find<QGroupBox>(form, "HeaterGroupBox");
        // The heater group starts hidden and disabled.
        QVERIFY(heater->isHidden());
        QVERIFY(!heater->isEnabled());
        QCOMPARE(Find<QLabel>(form, "HeaterReduceLabel")->text(),
                 QString("Remaning time heating is reduced"));

        auto* panel = Find<QLabel>(form, "SystemStatPanel");
        // The start-up's own status read is evaluated at once.
        QCOMPARE(panel->text(), window.Session().CurrentSnapshot().stateText);
        QVERIFY(panel->text() != QString("Initializing"));
        // The default simulated unit reports a normal state, so the panel is green.
        QCOMPARE(TextColour(panel), StatusColourGreen);
        // The double space is part of the expected caption and is compared exactly.
        QCOMPARE(Find<QLabel>(form, "Fan2Label")->text(), QString("Rear  (Exhaust)"));
        // Only the optional sensors 2 to 5 are checked as hidden; sensor 1 is not.
        for (int i = 2; i <= 5; ++i)
            QVERIFY(Find(form, QString("ShowSensor%1").arg(i))->isHidden());

        auto* boot = Find<BootTemperatureComboBox>(form, "BootTempComboBox");
        // The list has 61 entries, the last, at index 60, reading "-60".
        QCOMPARE(boot->count(), 61);
        QCOMPARE(boot->currentText(), QString("-33"));
        QCOMPARE(boot->itemText(60), QString("-60"));
        QCOMPARE(Items(Find<QComboBox>(form, "SetupSensorComboBox2")).size(), 7);
        QCOMPARE(Items(Find<QComboBox>(form, "SetupSensorComboBox5")).first(), QString("Optional"));
        auto* primary = Find<QComboBox>(form, "PrimaryTextComboBox");
        QCOMPARE(primary->currentText(), QString("Speed Load Temp"));
        QCOMPARE(Find<QComboBox>(form, "SecondaryTextComboBox")->currentText(), QString("Quorvel"));
        QCOMPARE(Items(Find<QComboBox>(form, "DispLine1Int")).last(), QString("Never"));
        const auto parameter = [&form](int column) {
            return Find<QComboBox>(form, QString("DispParam%1").arg(column));
        };
        QCOMPARE(parameter(1)->currentText(), QString("CPU Speed"));
        QCOMPARE(parameter(2)->currentText(), QString("CPU Load"));
        QCOMPARE(parameter(3)->currentText(), QString("Evaporator temp."));
        // The last choice of parameter 3 is three spaces, a blank entry compared exactly.
        QCOMPARE(Items(parameter(3)).last(), QString("   "));
        QCOMPARE(
            Items(Find<QComboBox>(form, "WarningHandlingComboBox")),
            (QStringList{"Alarm Sound", "Blinking tray icon", "Open control center", "Ignore"}));

        // Defaults of the setup controls.
        QCOMPARE(Find<LimitEdit>(form, "Sensor1Alm")->value(), -10);
        for (int i = 2; i <= 5; ++i) {
            QCOMPARE(Find<LimitEdit>(form, QString("Sensor%1Alm").arg(i))->value(), 5);
            QCOMPARE(Find<QComboBox>(form, QString("Par%1HighLow").arg(i))->currentText(),
                     QString("Lower"));
        }
        // The setup alarm label's colour is compared as a literal RGB value, not through a named
        // status colour.
        QCOMPARE(TextColour(Find(form, "SetupAlm")), QColor(229, 103, 1));

        // Editable line-1 texts take at most the display's 16 characters.
        primary->setFocus();
        primary->lineEdit()->clear();
        QTest::keyClicks(primary->lineEdit(), "ABCDEFGHIJKLMNOPQRST");
        // Twenty letters typed leave the first 16, A through P, so the text cannot exceed the
        // display width.
        QCOMPARE(primary->currentText(), QString("ABCDEFGHIJKLMNOP"));
    }

    void exitWritesHoursAndBlanksTheDisplay()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(HoldTicks(form));
        // One hours tick raises the 1234 read at start-up to 1235.
        form.Session().OnHoursTick();
        QCOMPARE(Find<QLabel>(form, "OperHours")->text(), QString("1235"));
        // Clearing the recording leaves only the frames the exit sends.
        window.unit->ClearRecording();
        Find<QAction>(form, "ExitAction")->trigger();

        QTRY_VERIFY_WITH_TIMEOUT(ExitSent(*window.unit), kSettleMs);
        const std::vector<Frame> frames = window.unit->Frames();
        QCOMPARE(frames.size(), std::size_t{3});
        QCOMPARE(frames[0][1], 2);
        // ReadUnsigned16 joins the bytes at frame indices 20 and 21; 1235 shows that the ticked
        // count is written, not the 1234 that was read.
        QCOMPARE(ReadUnsigned16(frames[0][3 + 17], frames[0][3 + 18]), 1235);
        QCOMPARE(frames[1], Bytes(LinePacket(6, {})));
        QCOMPARE(frames[2], Bytes(LinePacket(7, {})));
        QCOMPARE(window.unit->DisplayLine1(), std::string(16, ' '));
        // After the exit neither the poll nor the status timer runs, so nothing reaches the unit
        // afterwards.
        QVERIFY(!form.Session().PollTimer().isActive());
        QVERIFY(!form.Session().StatusTimer().isActive());
    }

    // Hours never read are covered above; a unit that reports none gets none written.
    void exitWithoutHoursWritesNoPacket02()
    {
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetOperationHours(0); });
        MainWindow& form = *window.form;
        QVERIFY(HoldTicks(form));
        // The simulated unit reports 0 hours, and the label shows it as "0".
        QCOMPARE(Find<QLabel>(form, "OperHours")->text(), QString("0"));
        window.unit->ClearRecording();
        form.close();
        QTRY_VERIFY_WITH_TIMEOUT(ExitSent(*window.unit), kSettleMs);
        const std::vector<Frame> frames = window.unit->Frames();
        // Only the two blank lines are sent; with no hours there is no packet 2 write ahead of
        // them.
        QCOMPARE(frames.size(), std::size_t{2});
        QCOMPARE(frames[0][1], 6);
        QCOMPARE(frames[1][1], 7);
    }

    void failedLinkOpenEndsWithoutSending()
    {
        WindowFixture window(/*unitPresent=*/false, /*show=*/false);
        // With no unit and no window shown, the default start asks to terminate instead of waiting
        // as in the Login case.
        QVERIFY(window.form->TerminationRequested());
        // Exactly one message is collected, compared whole, including its embedded line break.
        QCOMPARE(window.messages,
                 QStringList{"USB connection failed - unable to run program\nNo Koldan unit was "
                             "found on USB: plug the unit in, then start the control centre "
                             "again."});
        // No frame reaches the unit and polling never starts.
        QVERIFY(window.unit->Frames().empty());
        QVERIFY(!window.form->Session().PollTimer().isActive());
    }

    void statusBarShowsQueuedMessagesOldestFirst()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(HoldTicks(form));
        // DrainStatusQueue removes start-up's own messages, so the queue holds only the three
        // appended below.
        DrainStatusQueue(form);
        UnitSession& session = form.Session();
        auto* bar = Find<QStatusBar>(form, "MainStatusBar");
        session.StatusQueue()->Append("first");
        session.StatusQueue()->Append("second");
        session.StatusQueue()->Append("third");
        QStringList shown;
        // Each tick shows one queued text, oldest first; once the queue is empty and the state is
        // normal, the fourth tick shows "Status: ok".
        for (int tick = 0; tick < 4; ++tick) {
            session.OnStatusTick();
            shown << bar->currentMessage();
        }
        QCOMPARE(shown, (QStringList{"first", "second", "third", "Status: ok"}));

        // Not normal (sensor 1 in warning under an ordinary state code), or a fault code
        // from the unit: the last text stays.
        const auto showsLastAfter = [&](int code, int evaporatorTenths) {
            // Forces a state code and an evaporator reading, requests a status read, drains the
            // messages the new state queues, then queues "last" and ticks twice. It returns true
            // when the second tick leaves "last" on the bar instead of replacing it with "Status:
            // ok".
            window.unit->ForceStateCode(code);
            window.unit->ForceTemperatureTenths(1, evaporatorTenths);
            session.Packets().RequestStatus();
            Settle(form);
            while (!session.StatusQueue()->Empty())
                session.OnStatusTick(); // the state's own messages
            session.StatusQueue()->Append("last");
            session.OnStatusTick();
            session.OnStatusTick();
            return bar->currentMessage() == "last";
        };
        // Code 1 with -5.0 °C on sensor 1 is a warning, so the panel turns orange and "last"
        // stays; code 83 at -40.0 °C keeps "last" through the code alone.
        QVERIFY(showsLastAfter(1, -50));
        QCOMPARE(TextColour(Find(form, "SystemStatPanel")), StatusColourOrange);
        QVERIFY(showsLastAfter(83, -400));
        QVERIFY(!showsLastAfter(1, -400)); // normal again: "Status: ok"
    }

    void statusBarTicksOnInTheTray()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        form.hide(); // minimised to the tray
        // The hidden window's status timer keeps running, so queued texts go on moving while the
        // window sits in the tray.
        QVERIFY(session.StatusTimer().isActive());
        QVERIFY(HoldTicks(form)); // from here on the test ticks
        DrainStatusQueue(form);
        for (const char* text : {"first", "second", "third"})
            session.StatusQueue()->Append(text);
        session.OnStatusTick();
        session.OnStatusTick();
        auto* bar = Find<QStatusBar>(form, "MainStatusBar");
        // Two ticks have shown "first", then "second".
        QCOMPARE(bar->currentMessage(), QString("second"));
        form.show();
        QCOMPARE(bar->currentMessage(), QString("second"));
        // Showing the window neither replays nor skips anything: the bar still reads "second" and
        // "third" waits at the front of the queue.
        QCOMPARE(session.StatusQueue()->Texts().front(), QString("third"));
    }

    void lostConnectionIsQueuedOnceWhileItWaits()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QVERIFY(HoldTicks(form));
        DrainStatusQueue(form);
        form.hide();
        window.unit->Unplug();
        for (int tick = 0; tick < 40; ++tick) // two minutes unplugged
            QVERIFY(Poll(form));
        // After forty failing polls the lost-link text sits in the queue exactly once, so repeated
        // failures do not add it again.
        QCOMPARE(session.StatusQueue()->Texts(),
                 std::deque<QString>{QString("USB connection lost - retrying")});
        session.OnStatusTick();
        QCOMPARE(Find<QStatusBar>(form, "MainStatusBar")->currentMessage(),
                 QString("USB connection lost - retrying"));

        window.unit->Plug();
        window.unit->ClearRecording();
        QVERIFY(Poll(form));
        // Once the unit is plugged back in, the next poll reaches it with a status read.
        QCOMPARE(window.unit->Frames().back(), Read(1));
        const auto& waiting = session.StatusQueue()->Texts(); // the bar moves on at the next tick
        // After reconnecting, the lost-link text no longer waits in the queue.
        QVERIFY(std::count(waiting.begin(), waiting.end(), "USB connection lost - retrying") == 0);
    }

    void typingALocationKeepsTheCursorAcrossEvaluations()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QLineEdit* edit = Find<QComboBox>(form, "SetupSensorComboBox2")->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "Pump");
        edit->setCursorPosition(2); // the user goes back to insert a letter
        QVERIFY(Poll(form));
        QCOMPARE(edit->text(), QString("Pump"));
        // The poll's evaluation refreshes the window but must neither rewrite the edit's text nor
        // move the cursor the user placed at 2.
        QCOMPARE(edit->cursorPosition(), 2);
    }

    void limitFieldsStepByKeysWheelAndAHeldButton()
    {
        WindowFixture window;
        // The setup tab is made current and the window exposed, so the field is visible and mouse
        // presses reach it.
        Find<QTabWidget>(*window.form, "Tabs")->setCurrentIndex(1); // the setup page
        auto* field = Find<LimitEdit>(*window.form, "Sensor2ShDn");
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        field->setValue(0);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(field->value(), -1);
        QTest::keyClick(field, Qt::Key_PageDown);
        // Down steps by 1 (0 to -1) and PageDown by 10 (-1 to -11).
        QCOMPARE(field->value(), -11);
        // An angle delta of 120 is one wheel notch upward, taking -11 to -10.
        QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(field, &wheel);
        QCOMPARE(field->value(), -10);
        QTest::keyClicks(field, "-"); // typing stays digits only
        QCOMPARE(field->value(), -10);

        // Held down, the steps come faster and faster: at a steady pace three seconds would
        // make under 20 steps, accelerated they make over a hundred.
        QVERIFY(field->isAccelerated());
        // Asks the current style where the down arrow lies, so the press lands on it whichever
        // style is in use.
        QStyleOptionSpinBox option;
        option.initFrom(field);
        option.subControls = QStyle::SC_All;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.frame = true;
        const QPoint down =
            field->style()
                ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, field)
                .center();
        QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, down);
        QTest::qWait(3000);
        QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, down);
        // Starting from -10, ending at -60 or lower takes at least 50 steps in three seconds, more
        // than a steady pace gives.
        QVERIFY2(field->value() <= -60, qPrintable(QString::number(field->value())));
    }

    void f1OpensTheTopicOfTheActiveTab()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        auto* tabs = Find<QTabWidget>(form, "Tabs");
        // Help topic per tab index: 100 to 400 for the first four tabs and 700 for History.
        const int topics[] = {100, 200, 300, 400, 700};
        for (int tab : {0, 1, 2, 3, 4}) {
            tabs->setCurrentIndex(tab);
            // F1 is sent as a key release to the current page, which is the event the window
            // answers.
            QTest::keyRelease(tabs->currentWidget(), Qt::Key_F1);
            QVERIFY(form.Help()->isVisible());
            QCOMPARE(form.Help()->CurrentTopic(), topics[tab]);
            // The browser is moved to the anchor "topic" followed by the tab's topic number.
            QCOMPARE(form.Help()->Browser()->source().fragment(),
                     QString("topic%1").arg(topics[tab]));
            QVERIFY(form.Help()->Browser()->toPlainText().contains("Koldan Control Centre"));
        }
        // The contents list every tab, History too, and nothing that cannot be reached.
        form.ShowHelpTopic(7);
        // ShowHelpTopic(7) opens the contents page, whose fragment is "contents"; it links topic
        // 700 but not topic 600.
        const QString contents = form.Help()->Browser()->toHtml();
        QVERIFY(contents.contains("#topic700"));
        QVERIFY(!contents.contains("#topic600"));
        QCOMPARE(form.Help()->Browser()->source().fragment(), QString("contents"));
    }

    void trayClicks()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QSystemTrayIcon* icon = form.Tray().Icon();
        auto* menu = Find<QMenu>(form, "TrayMenu");
        QCOMPARE(icon->contextMenu(), menu);
        // The tray menu is the icon's context menu and holds five actions.
        QCOMPARE(menu->actions().size(), 5);

        form.hide();
        emit icon->activated(QSystemTrayIcon::Trigger); // no StatusNotifier host here
        // Without such a host a single click leaves the window hidden; only a double click
        // restores it.
        QVERIFY(!form.isVisible());
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.isVisible());

        form.hide();
        Find<QAction>(form, "OpenAction")->trigger();
        // The menu's open action restores a hidden window as well.
        QVERIFY(form.isVisible());

        Find<QAction>(form, "AboutAction")->trigger();
        auto* about = Find<QMessageBox>(form, "AboutBox");
        QCOMPARE(about->windowTitle(), QString("About Koldan Control Centre"));
        QCOMPARE(about->text(), QString("Koldan Control Centre 1.24"));
        // The informative text must name the licence, the Qt version the program runs with (from
        // qVersion), a libusb 1.x prefix and USB.
        for (const QString& part : {QString("GPL-3.0-or-later"), QString("Qt ") + qVersion(),
                                    QString("libusb 1."), QString("USB")})
            QVERIFY2(about->informativeText().contains(part), qPrintable(part));
        QCOMPARE(about->windowModality(), Qt::WindowModal);
        QVERIFY(about->isVisible());
        // Accepting closes the window-modal box so it does not outlive the case.
        about->accept();
    }

    void leftClickRestoresWhereTheTrayNeverDoubleClicks()
    {
        // A StatusNotifierItem host on the session bus reports a left click as an
        // activation and never a double click.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Owning the watcher name on the session bus makes the program treat the tray as one whose
        // left click arrives only as Trigger; registering fails without a session bus.
        QVERIFY(bus.registerService("org.kde.StatusNotifierWatcher"));
        WindowFixture window;
        window.form->hide();
        emit window.form->Tray().Icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.form->isVisible());
        // The name is released so later cases see no host.
        bus.unregisterService("org.kde.StatusNotifierWatcher");
    }

    void trayAnimationReturnsToTheStillFrame()
    {
        WindowFixture window;
        TrayIcon& tray = window.form->Tray();
        QCOMPARE(tray.CurrentFrame(), 0);
        tray.SetAnimate(true);
        // Frame 0 is the still frame; once animation is on, another frame must appear within a
        // second.
        QTRY_VERIFY_WITH_TIMEOUT(tray.CurrentFrame() != 0, 1000);
        tray.SetAnimate(false);
        // Stopping the animation returns to frame 0 at once, with no wait.
        QCOMPARE(tray.CurrentFrame(), 0);
    }

    // Line 1 alternating at its shortest interval beside the 3 s poll, each exchange taking a
    // while as on USB: when both fall due together the poll goes right after line 1, so over
    // 45 s no two status answers are more than 3.5 s apart.
    void statusAnswersKeepPaceBesideTheFastestLineOne()
    {
        // 45 s of the session in 22.5 s: a busy machine's late timers stay well inside 3.5 s.
        constexpr int kSpeedUp = 2;
        // With kSpeedUp at 2 every session interval is halved, and the run and the gap bound are
        // halved alike: 45000 / 2 = 22500 ms and 3500 / 2 = 1750 ms.
        constexpr int kRunMs = 45000 / kSpeedUp;
        constexpr int kLongestGapMs = 3500 / kSpeedUp;
        SessionTimings& timings = SessionTimings::Defaults();
        const int previous = timings.speedUp;
        timings.speedUp = kSpeedUp;
        // speedUp lives in the shared defaults; the scope guard restores it even when a check
        // returns early, so later cases run at normal pace.
        const auto restore = qScopeGuard([&timings, previous] { timings.speedUp = previous; });
        QElapsedTimer clock;
        QList<qint64> answers;
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetExchangeDelay(20); });
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QCOMPARE(Find<QComboBox>(form, "DispLine1Int")->currentText(), QString("5 Sec"));
        QCOMPARE(session.Line1Timer().interval(), 5000 / kSpeedUp);
        QVERIFY(session.Line1Timer().isActive());
        // Records when each evaluation with an answering link arrives; the gaps between
        // consecutive entries are the spacing of status answers.
        connect(&session, &UnitSession::evaluated, this, [&](const StatusSnapshot& snapshot) {
            if (snapshot.link == UnitLink::Answering)
                answers << clock.elapsed();
        });
        window.unit->ClearRecording();
        clock.start();
        QTest::qWait(kRunMs);

        qint64 longest = 0;
        // The longest gap between neighbouring answers; with fewer than two answers it stays 0,
        // which the count check below catches.
        for (qsizetype i = 1; i < answers.size(); ++i)
            longest = std::max(longest, answers[i] - answers[i - 1]);
        qInfo("longest gap between status answers: %lld ms of %d", longest, kLongestGapMs);
        QVERIFY2(longest <= kLongestGapMs, qPrintable(QString("%1 ms").arg(longest)));
        // 45 / 3 - 1 = 14: at least one answer per 3 s poll over the 45 simulated seconds, less
        // one for the ends of the run.
        QVERIFY2(answers.size() >= 45 / 3 - 1, qPrintable(QString::number(answers.size())));
        const std::vector<Frame> frames = window.unit->Frames();
        const auto lineOne = std::count_if(frames.begin(), frames.end(),
                                           [](const Frame& frame) { return IsWrite(frame, 6); });
        QVERIFY2(lineOne >= 45 / 5 - 1, qPrintable(QString::number(lineOne)));
    }
};

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
