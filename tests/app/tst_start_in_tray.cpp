// Started with the desktop (--minimized): the window stays hidden in the tray, yet the unit is
// watched and acted on from the first status answer on, and the tray brings the window back.
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"

#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

using namespace koldan;

class TestStartInTray : public QObject {
    Q_OBJECT
private slots:
    void watchesTheUnitFromTheFirstStatusAnswer()
    {
        WindowFixture window(/*unitPresent=*/true, /*show=*/false);
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QVERIFY(!form.WindowCountsVisible()); // nothing is evaluated before the window is out
        form.StartInTray();
        QVERIFY(!form.isVisible());
        QVERIFY(form.WindowCountsVisible());
        QVERIFY(form.Tray().Icon()->isVisible());
        QVERIFY(session.PollTimer().isActive());
        QVERIFY(session.StatusTimer().isActive()); // the status bar ticks on in the tray

        // A fault on the first poll: the display line goes out, the state is evaluated and
        // the critical shutdown starts, all with the window still hidden. The poll and line 1
        // are held so that only the test's poll reaches the unit.
        session.PollTimer().stop();
        session.Line1Timer().stop();
        QVERIFY(Settle(form));
        window.unit->ForceStateCode(80);
        window.unit->ClearRecording();
        QVERIFY(Poll(form));
        const std::vector<std::vector<std::uint8_t>> frames = window.unit->Frames();
        QCOMPARE(frames.size(), std::size_t{2});
        QCOMPARE(frames[0][1], 7);
        QCOMPARE(frames[1][1], 1);
        auto* panel = Find<QLabel>(form, "SystemStatPanel");
        QCOMPARE(panel->text(), QString("TO SLOW"));
        QCOMPARE(TextColour(panel), StatusColourRed);
        QCOMPARE(form.Tray().Hint(), QString("TO SLOW"));
        QVERIFY(session.ShutDownTimer().isActive());
        QVERIFY(!form.isVisible());

        // The status bar ticks on in the tray; the tray brings the window back, its status bar
        // showing what it showed there.
        auto* bar = Find<QStatusBar>(form, "MainStatusBar");
        QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith("TO SLOW - "), kSettleMs);
        QVERIFY(!form.isVisible());
        emit form.Tray().Icon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.isVisible());
        QVERIFY(!form.isMinimized());
        QVERIFY(session.StatusTimer().isActive());
        QVERIFY(bar->currentMessage().startsWith("TO SLOW - "));
    }
};

QTEST_MAIN(TestStartInTray)
#include "tst_start_in_tray.moc"
