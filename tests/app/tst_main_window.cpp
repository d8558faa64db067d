// The main window as the user and the unit see it: start-up, status bar, tray, help, exit.
#include "app/HeaterReduction.h"
#include "app/HelpWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"
#include "link/PacketFormats.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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

Frame Read(std::uint8_t number)
{
    return {kFrameStart, number, kFrameEnd};
}

Frame Bytes(const PacketRequest& request)
{
    return {request.bytes.begin(), request.bytes.end()};
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startupReadsTheUnitThenResetsTheFans()
    {
        // A unit whose fans run other speeds than "Normal": 10000, 0x1111/0x2222 front,
        // boot -18.0, kept words 0x0101..0x0404, rear 0x3333/0x4444, kept bytes A0..A3.
        const PacketData fanBoot{0x10, 0x27, 0x11, 0x11, 0x22, 0x22, 0x4C, 0xFF,
                                 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04,
                                 0x33, 0x33, 0x44, 0x44, 0xA0, 0xA1, 0xA2, 0xA3};
        WindowFixture window(true, true,
                             [&](SimulatedUnit& unit) { unit.SetFanBootData(fanBoot); });
        QVERIFY(window.messages.isEmpty());
        const auto& frames = window.unit->Frames();
        QCOMPARE(frames.size(), std::size_t{5});
        QCOMPARE(frames[0], Read(1));
        QCOMPARE(frames[1], Read(2));
        QCOMPARE(frames[2], Read(3));
        QCOMPARE(frames[3], Read(6));

        // Packet 03: "Normal" on both fans (2100; 1600, 1800; 1600, 1800), the boot
        // temperature and the kept words and bytes as the unit sent them.
        const Frame fanReset{0x01, 0x03, 0x02, 0x34, 0x08, 0x40, 0x06, 0x08, 0x07, 0x4C,
                             0xFF, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x40,
                             0x06, 0x08, 0x07, 0xA0, 0xA1, 0xA2, 0xA3, 0x04};
        QCOMPARE(frames[4], fanReset);

        MainWindow& form = *window.form;
        QVERIFY(form.StartupComplete);
        QVERIFY(form.UsbReady);
        QCOMPARE(form.OperHours->text(), QString("1234"));
        auto* heating = form.Heater().Countdown().findChild<QTimer*>("HeatingCountDownTimer");
        QVERIFY(heating);
        struct {
            QTimer* timer;
            int interval;
            bool active;
        } timers[] = {{form.WriteChangesTimer, 4000, true},
                      {form.DisplayIntervalTimer, 5000, true},
                      {form.MaintainTimer, 30000, true},
                      {form.HoursRunTimer, 3600000, true},
                      {form.UpdateDataTimer, 3000, true},
                      {form.StatusTimer, 1500, true},
                      {heating, 60000, false},
                      {form.ShutDownTimer, 180000, false},
                      {form.BlinkTimer, 300, false}};
        for (const auto& t : timers) {
            QCOMPARE(t.timer->interval(), t.interval);
            QCOMPARE(t.timer->isActive(), t.active);
        }
    }

    void unitSilentAtStartGetsNoRecordWrittenUntilItIsRead()
    {
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetSilent(true); });
        SimulatedUnit& unit = *window.unit;
        MainWindow& form = *window.form;
        for (const auto& frame : unit.Frames())
            QCOMPARE(frame.size(), std::size_t{3}); // the four reads only: no 03 of zeros
        QVERIFY(!form.Packets().FanBootRead());

        unit.ClearRecording();
        form.UpdateDataTimerTimer(); // still silent
        QCOMPARE(unit.Frames().back(), Read(1));

        unit.SetSilent(false); // the unit answers again: its records are read, then reset
        unit.ClearRecording();
        form.UpdateDataTimerTimer();
        const auto& frames = unit.Frames();
        QCOMPARE(frames.size(), std::size_t{5});
        QCOMPARE(frames[1], Read(1));
        QCOMPARE(frames[2], Read(2));
        QCOMPARE(frames[3], Read(3));
        FanBootRecord expected;
        DecodeFanBoot(unit.FanBootData(), expected);
        expected.FirstSpeedField = 2100;
        expected.FrontMinSpeed = 1600;
        expected.FrontMaxSpeed = 1800;
        expected.RearMinSpeed = 1600;
        expected.RearMaxSpeed = 1800;
        QCOMPARE(frames[4], Bytes(FanBootPacket(expected)));

        unit.ClearRecording();
        form.UpdateDataTimerTimer(); // read once, reset once
        QCOMPARE(unit.Frames().size(), std::size_t{2});
    }

    void recordsNeverReadAreNotWrittenAtExit()
    {
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetSilent(true); });
        window.form->OperHours->setText("12");
        window.unit->SetSilent(false);
        window.unit->ClearRecording();
        window.form->close();
        for (const auto& frame : window.unit->Frames())
            QVERIFY(frame[1] != 2 && frame[1] != 3); // only the display lines are blanked
    }

    void windowShowsItsCaptionsAndLists()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QCOMPARE(form.windowTitle(), QString("Koldan Control Centre 1.24"));
        QCOMPARE(form.Tabs->currentIndex(), 0);
        const QStringList tabs{"System", "Setup", "Display", "Misc.", "RTC"};
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(form.Tabs->tabText(i), tabs[i]);
        QVERIFY(!form.Tabs->isTabVisible(4));
        QVERIFY(!form.RtcPage->isEnabled());
        QVERIFY(form.HeaterGroupBox->isHidden());
        QVERIFY(!form.HeaterGroupBox->isEnabled());
        QCOMPARE(form.HeaterReduceLabel->text(), QString("Remaning time heating is reduced"));

        QCOMPARE(form.SystemStatPanel->text(), QString("Initializing"));
        QCOMPARE(TextColour(form.SystemStatPanel), StatusColourGreen);
        QCOMPARE(form.Fan2Label->text(), QString("Rear  (Exhaust)"));
        for (int i = 1; i < 5; ++i)
            QVERIFY(form.ShowSensor[i]->isHidden());

        QCOMPARE(form.BootTempComboBox->count(), 61);
        QCOMPARE(form.BootTempComboBox->currentText(), QString("-33"));
        QCOMPARE(form.BootTempComboBox->itemText(60), QString("-60"));
        QCOMPARE(Items(form.SetupSensorComboBox[1]).size(), 7);
        QCOMPARE(Items(form.SetupSensorComboBox[4]).first(), QString("Optional"));
        QCOMPARE(form.PrimaryTextComboBox->currentText(), QString("Speed Load Temp"));
        QCOMPARE(form.SecondaryTextComboBox->currentText(), QString("Quorvel"));
        QCOMPARE(Items(form.DispLine1Int).last(), QString("Never"));
        QCOMPARE(form.DispParam[0]->currentText(), QString("CPU Speed"));
        QCOMPARE(form.DispParam[1]->currentText(), QString("CPU Load"));
        QCOMPARE(form.DispParam[2]->currentText(), QString("Evaporator temp."));
        QCOMPARE(Items(form.DispParam[2]).last(), QString("   "));
        QCOMPARE(
            Items(form.WarningHandlingComboBox),
            (QStringList{"Alarm Sound", "Blinking tray icon", "Open control center", "Ignore"}));

        // Defaults of the setup controls.
        QCOMPARE(form.SensorAlm[0]->value(), -10);
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(form.SensorAlm[i]->value(), 5);
            QCOMPARE(form.ParHighLow[i]->currentText(), QString("Lower"));
        }
        QCOMPARE(TextColour(form.SetupAlm), QColor(229, 103, 1));

        // Editable line-1 texts take at most the display's 16 characters.
        form.PrimaryTextComboBox->setFocus();
        form.PrimaryTextComboBox->lineEdit()->clear();
        QTest::keyClicks(form.PrimaryTextComboBox->lineEdit(), "ABCDEFGHIJKLMNOPQRST");
        QCOMPARE(form.PrimaryTextComboBox->currentText(), QString("ABCDEFGHIJKLMNOP"));
    }

    void exitWritesHoursAndBlanksTheDisplay()
    {
        WindowFixture window;
        window.form->HoursRunTimerTimer();
        QCOMPARE(window.form->OperHours->text(), QString("1235"));
        window.unit->ClearRecording();
        window.form->ExitAction->trigger();

        const auto& frames = window.unit->Frames();
        QCOMPARE(frames.size(), std::size_t{3});
        QCOMPARE(frames[0][1], 2);
        QCOMPARE(ReadUnsigned16(frames[0][3 + 17], frames[0][3 + 18]), 1235);
        QCOMPARE(frames[1], Bytes(LinePacket(6, {})));
        QCOMPARE(frames[2], Bytes(LinePacket(7, {})));
        QCOMPARE(window.unit->DisplayLine1(), std::string(16, ' '));
        QVERIFY(!window.form->UpdateDataTimer->isActive());
        QVERIFY(!window.form->StatusTimer->isActive());
    }

    void exitWithoutHoursWritesNoPacket02_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::newRow("-1") << "-1";
        QTest::newRow("0") << "0";
    }
    void exitWithoutHoursWritesNoPacket02()
    {
        QFETCH(QString, hours);
        WindowFixture window;
        window.form->OperHours->setText(hours);
        window.unit->ClearRecording();
        window.form->close();
        const auto& frames = window.unit->Frames();
        QCOMPARE(frames.size(), std::size_t{2});
        QCOMPARE(frames[0][1], 6);
        QCOMPARE(frames[1][1], 7);
    }

    void failedLinkOpenEndsWithoutSending()
    {
        WindowFixture window(/*unitPresent=*/false, /*show=*/false);
        QVERIFY(window.form->TerminationRequested());
        QCOMPARE(window.messages,
                 QStringList{"USB connection failed - unable to run program\nNo Koldan unit was "
                             "found on USB: plug the unit in, then start the control centre "
                             "again."});
        QVERIFY(window.unit->Frames().empty());
        QVERIFY(!window.form->UsbReady);
        QVERIFY(!window.form->UpdateDataTimer->isActive());
    }

    void statusBarShowsQueuedMessagesOldestFirst()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetTextColour(form.SystemStatPanel, StatusColourGreen);
        form.StatusQueue()->Append("first");
        form.StatusQueue()->Append("second");
        form.StatusQueue()->Append("third");
        QStringList shown;
        for (int tick = 0; tick < 4; ++tick) {
            form.StatusTimerTimer();
            shown << form.MainStatusBar->currentMessage();
        }
        QCOMPARE(shown, (QStringList{"first", "second", "third", "Status: ok"}));

        // Not normal (sensor 1 in warning under an ordinary state code), or a fault code
        // from the unit: the last text stays.
        const auto showsLastAfter = [&form, &window](int code, int evaporatorTenths) {
            window.unit->ForceStateCode(code);
            window.unit->ForceTemperatureTenths(1, evaporatorTenths);
            form.Packets().RequestStatus();
            while (!form.StatusQueue()->Empty())
                form.StatusTimerTimer(); // the state's own messages
            form.MainStatusBar->showMessage("last");
            form.StatusTimerTimer();
            return form.MainStatusBar->currentMessage() == "last";
        };
        QVERIFY(showsLastAfter(1, -50));
        QCOMPARE(TextColour(form.SystemStatPanel), StatusColourOrange);
        QVERIFY(showsLastAfter(83, -400));
        QVERIFY(!showsLastAfter(1, -400)); // normal again: "Status: ok"
    }

    void statusBarTicksOnInTheTray()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        form.hide(); // minimised to the tray
        QVERIFY(form.StatusTimer->isActive());
        for (const char* text : {"first", "second", "third"})
            form.StatusQueue()->Append(text);
        form.StatusTimerTimer();
        form.StatusTimerTimer();
        QCOMPARE(form.MainStatusBar->currentMessage(), QString("second"));
        form.show();
        QCOMPARE(form.MainStatusBar->currentMessage(), QString("second"));
        QCOMPARE(form.StatusQueue()->Texts().front(), QString("third"));
    }

    void lostConnectionIsQueuedOnceWhileItWaits()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        form.hide();
        window.unit->Unplug();
        for (int tick = 0; tick < 40; ++tick) // two minutes unplugged
            form.UpdateDataTimerTimer();
        QCOMPARE(form.StatusQueue()->Texts(),
                 std::deque<QString>{QString("USB connection lost - retrying")});
        form.StatusTimerTimer();
        QCOMPARE(form.MainStatusBar->currentMessage(), QString("USB connection lost - retrying"));

        window.unit->Plug();
        window.unit->ClearRecording();
        form.UpdateDataTimerTimer();
        QCOMPARE(window.unit->Frames().back(), Read(1));
        const auto& waiting = form.StatusQueue()->Texts(); // the bar moves on at the next tick
        QVERIFY(std::count(waiting.begin(), waiting.end(), "USB connection lost - retrying") == 0);
    }

    void typingALocationKeepsTheCursorAcrossEvaluations()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QLineEdit* edit = form.SetupSensorComboBox[1]->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "Pump");
        edit->setCursorPosition(2); // the user goes back to insert a letter
        form.UpdateDataTimerTimer();
        QCOMPARE(edit->text(), QString("Pump"));
        QCOMPARE(edit->cursorPosition(), 2);
    }

    void limitFieldsStepByKeysWheelAndAHeldButton()
    {
        WindowFixture window;
        window.form->Tabs->setCurrentIndex(1); // the setup page
        LimitEdit* field = window.form->SensorShDn[1];
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        field->setValue(0);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(field->value(), -1);
        QTest::keyClick(field, Qt::Key_PageDown);
        QCOMPARE(field->value(), -11);
        QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(field, &wheel);
        QCOMPARE(field->value(), -10);
        QTest::keyClicks(field, "-"); // typing stays digits only
        QCOMPARE(field->value(), -10);

        // Held down, the steps come faster and faster: at a steady pace three seconds would
        // make under 20 steps, accelerated they make over a hundred.
        QVERIFY(field->isAccelerated());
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
        QVERIFY2(field->value() <= -60, qPrintable(QString::number(field->value())));
    }

    void f1OpensTheTopicOfTheActiveTab()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        const int topics[] = {100, 200, 300, 400, 600, 700};
        for (int tab : {0, 1, 2, 3, 5}) { // the RTC page (4) is hidden
            form.Tabs->setCurrentIndex(tab);
            QTest::keyRelease(form.Tabs->currentWidget(), Qt::Key_F1);
            QVERIFY(form.Help()->isVisible());
            QCOMPARE(form.Help()->CurrentTopic(), topics[tab]);
            QCOMPARE(form.Help()->Browser()->source().fragment(),
                     QString("topic%1").arg(topics[tab]));
            QVERIFY(form.Help()->Browser()->toPlainText().contains("Koldan Control Centre"));
        }
        form.ShowHelpTopic(4);
        QCOMPARE(form.Help()->CurrentTopic(), 600);
        form.ShowHelpTopic(7);
        QCOMPARE(form.Help()->Browser()->source().fragment(), QString("contents"));
    }

    void trayClicks()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QSystemTrayIcon* icon = form.Tray->Icon();
        QCOMPARE(icon->contextMenu(), form.TrayMenu);
        QCOMPARE(form.TrayMenu->actions().size(), 5);

        form.hide();
        emit icon->activated(QSystemTrayIcon::Trigger); // no StatusNotifier host here
        QVERIFY(!form.isVisible());
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.isVisible());

        form.hide();
        form.OpenAction->trigger();
        QVERIFY(form.isVisible());

        form.AboutAction->trigger();
        QCOMPARE(window.messages, QStringList{"Koldan Control Centre 1.24"});
    }

    void leftClickRestoresWhereTheTrayNeverDoubleClicks()
    {
        // A StatusNotifierItem host on the session bus reports a left click as an
        // activation and never a double click.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService("org.kde.StatusNotifierWatcher"));
        WindowFixture window;
        window.form->hide();
        emit window.form->Tray->Icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.form->isVisible());
        bus.unregisterService("org.kde.StatusNotifierWatcher");
    }

    void trayAnimationReturnsToTheStillFrame()
    {
        WindowFixture window;
        TrayIcon* tray = window.form->Tray;
        QCOMPARE(tray->CurrentFrame(), 0);
        tray->SetAnimate(true);
        QTRY_VERIFY_WITH_TIMEOUT(tray->CurrentFrame() != 0, 1000);
        tray->SetAnimate(false);
        QCOMPARE(tray->CurrentFrame(), 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
