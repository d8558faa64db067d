// The heater control on the real window: the slider, its warning dialog (really shown and
// answered through its buttons and keys) and the per-minute countdown.
#include "app/HeaterReductionDialog.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/WindowFixture.h"
#include "session/HeaterCountdown.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace koldan;

namespace {

constexpr int kNoDialog = -2;
constexpr int kCancel = -1;

// The warning dialog open over the window now, or none.
HeaterReductionDialog* OpenDialog()
{
    return qobject_cast<HeaterReductionDialog*>(QApplication::activeModalWidget());
}

// The window without its status poll, whose evaluation would replace the state panel's text
// while a test looks at it.
struct HeaterWindow {
    HeaterWindow() { window.Session().PollTimer().stop(); }
    HeaterCountdown& countdown() { return window.Session().Heater(); }
    QSlider* slider() { return Find<QSlider>(*window.form, "HeatingSlider"); }
    QLabel* label(const char* name) { return Find<QLabel>(*window.form, name); }
    QGroupBox* group() { return Find<QGroupBox>(*window.form, "HeaterGroupBox"); }
    bool& modalDialogOpen() { return window.Session().ModalDialogOpen(); }
    // Moves the slider; a dialog it opens is answered with minutes or Cancel, and none may
    // open for kNoDialog. False when that went otherwise.
    bool move(int position, int answer)
    {
        slider()->setValue(position);
        if (answer == kNoDialog)
            return OpenDialog() == nullptr;
        if (!QTest::qWaitFor([] { return OpenDialog() != nullptr; }, 5000))
            return false;
        HeaterReductionDialog* dialog = OpenDialog();
        if (answer == kCancel) {
            QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        } else {
            dialog->HeatingTimer->setTime(QTime(0, answer));
            QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        }
        return OpenDialog() == nullptr;
    }
    void tick(int times)
    {
        // The countdown's minutes pass at once: its tick is run as the timer would run it.
        for (int i = 0; i < times; ++i)
            countdown().Tick();
    }

    WindowFixture window;
};

} // namespace

class TestHeater : public QObject {
    Q_OBJECT
private slots:
    void sliderAndCountdown_data()
    {
        QTest::addColumn<int>("running"); // minutes of a reduction started beforehand, ticked once
        QTest::addColumn<bool>("otherDialogOpen");
        QTest::addColumn<int>("move");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("state"); // empty: the state panel is left as it was
        QTest::addColumn<QColor>("stateColour");
        QTest::addColumn<QColor>("effect"); // invalid: the window-text colour
        QTest::addColumn<bool>("counting");

        const QColor green = StatusColourGreen;
        const QColor orange = StatusColourOrange;
        const QColor red = StatusColourRed;
        const QColor windowText;
        const QString reduced = "Heating Reduced";
        const QString normal = "Normal";

        QTest::newRow("10 to 6, Ok 5 minutes")
            << 0 << false << 6 << 5 << 0 << 6 << "5 Min" << reduced << orange << red << true;
        QTest::newRow("10 to 6, Ok 5 minutes, 4 ticks")
            << 0 << false << 6 << 5 << 4 << 6 << "1 Min" << reduced << orange << red << true;
        QTest::newRow("10 to 6, Ok 5 minutes, 5 ticks")
            << 0 << false << 6 << 5 << 5 << 10 << "0 Min" << normal << green << windowText << false;
        QTest::newRow("10 to 0, Ok 59 minutes, 58 ticks")
            << 0 << false << 0 << 59 << 58 << 0 << "1 Min" << reduced << orange << red << true;
        QTest::newRow("10 to 0, Ok 59 minutes, 59 ticks")
            << 0 << false << 0 << 59 << 59 << 10 << "0 Min" << normal << green << windowText
            << false;
        QTest::newRow("10 to 8") << 0 << false << 8 << kNoDialog << 0 << 8 << "0 Min" << normal
                                 << green << orange << false;
        QTest::newRow("10 to 6, Cancel") << 0 << false << 6 << kCancel << 0 << 7 << "0 Min"
                                         << normal << green << orange << false;
        QTest::newRow("10 to 6, Ok 0 minutes")
            << 0 << false << 6 << 0 << 0 << 7 << "0 Min" << normal << green << orange << false;
        QTest::newRow("3 during a reduction") << 5 << false << 3 << kNoDialog << 0 << 3 << "4 Min"
                                              << reduced << orange << red << true;
        QTest::newRow("3 during a reduction, 4 ticks")
            << 5 << false << 3 << kNoDialog << 4 << 10 << "0 Min" << normal << green << windowText
            << false;
        QTest::newRow("8 during a reduction") << 5 << false << 8 << kNoDialog << 0 << 8 << "4 Min"
                                              << reduced << orange << orange << true;
        QTest::newRow("10 during a reduction") << 5 << false << 10 << kNoDialog << 0 << 10
                                               << "0 Min" << normal << green << windowText << false;
        QTest::newRow("another dialog open") << 0 << true << 6 << kNoDialog << 0 << 6 << "0 Min"
                                             << QString() << QColor() << windowText << false;
    }

    void sliderAndCountdown()
    {
        QFETCH(int, running);
        QFETCH(bool, otherDialogOpen);
        QFETCH(int, move);
        QFETCH(int, answer);
        QFETCH(int, ticks);

        HeaterWindow w;
        MainWindow& form = *w.window.form;
        const QColor windowText = form.palette().color(QPalette::Active, QPalette::WindowText);
        const QTimer* timer = w.countdown().findChild<QTimer*>("HeatingCountDownTimer");
        QVERIFY(timer);
        if (running > 0) {
            QVERIFY(w.move(6, running));
            w.tick(1);
            QVERIFY(timer->isActive());
        }
        w.modalDialogOpen() = otherDialogOpen;
        const int countdownLeft = timer->remainingTime();
        const QString stateBefore = w.label("SystemStatPanel")->text();
        const QColor stateColourBefore = TextColour(w.label("SystemStatPanel"));

        QVERIFY(w.move(move, answer));
        if (running > 0 && timer->isActive()) {
            // A move during a reduction leaves the running countdown alone.
            QVERIFY(timer->remainingTime() <= countdownLeft);
        }
        w.tick(ticks);

        QFETCH(int, slider);
        QFETCH(QString, panel);
        QFETCH(QString, state);
        QFETCH(QColor, stateColour);
        QFETCH(QColor, effect);
        QFETCH(bool, counting);
        QCOMPARE(w.slider()->value(), slider);
        QCOMPARE(w.label("HeatingTimerPanel")->text(), panel);
        QCOMPARE(w.label("SystemStatPanel")->text(), state.isEmpty() ? stateBefore : state);
        // The records and the snapshot take the state text the panel shows.
        QCOMPARE(w.window.Session().PanelText(), w.label("SystemStatPanel")->text());
        QCOMPARE(TextColour(w.label("SystemStatPanel")),
                 stateColour.isValid() ? stateColour : stateColourBefore);
        QCOMPARE(w.label("EffectLabel")->palette().color(QPalette::Active, QPalette::WindowText),
                 effect.isValid() ? effect : windowText);
        QCOMPARE(timer->isActive(), counting);
        QCOMPARE(w.label("HeaterReduceLabel")->isEnabledTo(w.group()), counting);
        if (!counting)
            QCOMPARE(w.countdown().ReductionTime(), ReductionBase);
        QCOMPARE(w.modalDialogOpen(), otherDialogOpen);
        QVERIFY(w.window.messages.isEmpty());
        // The group itself never shows.
        QVERIFY(w.group()->isHidden());
        QVERIFY(!w.group()->isEnabled());
    }

    void closingTheWindowEndsTheCountdown()
    {
        HeaterWindow w;
        MainWindow& form = *w.window.form;
        QVERIFY(w.move(6, 5));
        QVERIFY(w.countdown().Counting());
        form.EndSession();
        QVERIFY(!w.countdown().Counting());
        w.tick(5); // a tick already queued when the window closed
        QCOMPARE(w.slider()->value(), 6);
        QCOMPARE(w.label("HeatingTimerPanel")->text(), QString("5 Min"));
    }

    // The window goes on while the warning waits for the user, and nothing is reduced
    // until the answer; one that comes after the window closed changes nothing.
    void nothingReducedUntilAnswered()
    {
        HeaterWindow w;
        MainWindow& form = *w.window.form;
        w.slider()->setValue(6);
        QTRY_VERIFY_WITH_TIMEOUT(OpenDialog(), 5000);
        QCOMPARE(OpenDialog()->windowModality(), Qt::WindowModal);
        QVERIFY(w.modalDialogOpen());
        QCOMPARE(w.countdown().ReductionTime(), ReductionBase);
        QVERIFY(!w.countdown().Counting());
        QCOMPARE(w.label("HeatingTimerPanel")->text(), QString("0 Min"));
        QVERIFY(!w.label("HeaterReduceLabel")->isEnabledTo(w.group()));
        QCOMPARE(w.slider()->value(), 6);
        QTimer& statusTimer = w.window.Session().StatusTimer();
        statusTimer.setInterval(20); // the window's own ticks run meanwhile
        QSignalSpy ticks(&statusTimer, &QTimer::timeout);
        // The status bar ticks while texts wait.
        for (const char* text : {"first", "second", "third"})
            w.window.Session().StatusQueue()->Append(text);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 5000);
        QVERIFY(OpenDialog());

        form.EndSession();
        OpenDialog()->HeatingTimer->setTime(QTime(0, 5));
        QTest::mouseClick(OpenDialog()->OkButton, Qt::LeftButton);
        QVERIFY(!w.countdown().Counting());
        QCOMPARE(w.label("HeatingTimerPanel")->text(), QString("0 Min"));
        QVERIFY(w.window.messages.isEmpty());
    }

    // The warning as the user reads it, a minutes-only picker, and every way out of it.
    void warningDialog()
    {
        HeaterWindow w;
        MainWindow& form = *w.window.form;
        const QStringList texts{"Heating Reducement",
                                "Warning",
                                "Decreasing heating affect below 75% may cause",
                                "damage to your  system, so do only use this if you",
                                "known what you are doing and only for a limited time.",
                                "Select for how long heating should be reduced.",
                                "Min.",
                                "&Ok",
                                "&Cancel",
                                "00 "};
        // Opened by the move, shown as the user reads it; 12 typed into the picker.
        const auto openAndType = [&]() -> HeaterReductionDialog* {
            HeaterReductionDialog* dialog = nullptr;
            if (!QTest::qWaitFor([&] { return (dialog = OpenDialog()) != nullptr; }, 5000))
                return nullptr;
            const QStringList seen{
                dialog->windowTitle(),        dialog->HeaterWarningGroupBox->title(),
                dialog->WarningLine1->text(), dialog->WarningLine2->text(),
                dialog->WarningLine3->text(), dialog->TimerLabel->text(),
                dialog->MinLabel->text(),     dialog->OkButton->text(),
                dialog->CancelButton->text(), dialog->HeatingTimer->text()};
            const QDateTime day(QDate(2002, 10, 24), QTime(0, 0), Qt::UTC);
            if (seen != texts || !dialog->isVisible() || !w.modalDialogOpen() ||
                dialog->parentWidget() != &form ||
                dialog->HeatingTimer->displayFormat() != QString("mm '") ||
                dialog->HeatingTimer->sectionCount() != 1 ||
                dialog->HeatingTimer->minimumDateTime() != day ||
                dialog->HeatingTimer->maximumDateTime() != day.addSecs(59 * 60)) {
                qWarning() << seen;
                return nullptr;
            }
            // A click into the picker gives it the focus and selects the minutes.
            dialog->activateWindow();
            dialog->HeatingTimer->setFocus();
            dialog->HeatingTimer->setSelectedSection(QDateTimeEdit::MinuteSection);
            QTest::keyClicks(dialog->HeatingTimer, "12");
            return dialog->HeatingTimer->text() == QString("12 ") ? dialog : nullptr;
        };

        // Closed by its box: nothing chosen, the slider stops at 70 %.
        w.slider()->setValue(6);
        HeaterReductionDialog* dialog = openAndType();
        QVERIFY(dialog);
        dialog->close();
        QVERIFY(!OpenDialog());
        QVERIFY(!w.modalDialogOpen());
        QCOMPARE(w.countdown().ReductionTime(), ReductionBase);
        QCOMPARE(w.slider()->value(), 7);

        // Made anew: the picker starts at 00 again; Return confirms the typed minutes.
        w.slider()->setValue(4);
        dialog = openAndType();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Return); // "&Ok" is the default button
        QVERIFY(!OpenDialog());
        QVERIFY(!w.modalDialogOpen());
        QCOMPARE(w.slider()->value(), 4);
        QCOMPARE(w.label("HeatingTimerPanel")->text(), QString("12 Min"));
        QCOMPARE(w.countdown().ReductionTime(), ReductionBase + 12.0 / 1440);
        // Destroyed once closed.
        QTRY_VERIFY_WITH_TIMEOUT(form.findChildren<HeaterReductionDialog*>().isEmpty(), 5000);
    }
};

QTEST_MAIN(TestHeater)
#include "tst_heater.moc"
