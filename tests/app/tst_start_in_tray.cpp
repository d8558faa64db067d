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
        QVERIFY(!form.WindowCountsVisible()); // nothing is evaluated before the window is out
        form.StartInTray();
        QVERIFY(!form.isVisible());
        QVERIFY(form.WindowCountsVisible());
        QVERIFY(form.Tray->Icon()->isVisible());
        QVERIFY(form.UpdateDataTimer->isActive());
        QVERIFY(form.StatusTimer->isActive()); // the status bar ticks on in the tray

        // A fault on the first poll: the display line goes out, the state is evaluated and
        // the critical shutdown starts, all with the window still hidden.
        window.unit->ForceStateCode(80);
        window.unit->ClearRecording();
        form.UpdateDataTimerTimer();
        const auto& frames = window.unit->Frames();
        QCOMPARE(frames.size(), std::size_t{2});
        QCOMPARE(frames[0][1], 7);
        QCOMPARE(frames[1][1], 1);
        QCOMPARE(form.SystemStatPanel->text(), QString("TO SLOW"));
        QCOMPARE(TextColour(form.SystemStatPanel), StatusColourRed);
        QCOMPARE(form.Tray->Hint(), QString("TO SLOW"));
        QVERIFY(form.ShutDownTimer->isActive());
        QVERIFY(!form.isVisible());

        // The tray brings it back, its status bar showing what it showed in the tray.
        QTest::qWait(1600);
        emit form.Tray->Icon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.isVisible());
        QVERIFY(!form.isMinimized());
        QVERIFY(form.StatusTimer->isActive());
        QVERIFY(form.MainStatusBar->currentMessage().startsWith("TO SLOW - "));
    }
};

QTEST_MAIN(TestStartInTray)
#include "tst_start_in_tray.moc"
