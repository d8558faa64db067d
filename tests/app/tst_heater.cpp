// The heater control on the real window: the slider, its warning dialog (really shown and
// answered through its buttons and keys) and the per-minute countdown.
#include "app/HeaterReduction.h"
#include "app/HeaterReductionDialog.h"
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/WindowFixture.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace koldan;

namespace {

constexpr int kNoDialog = -2;
constexpr int kCancel = -1;

// The window without its status poll, whose evaluation would replace the state panel's text
// while a test looks at it; every warning dialog is answered from a queue of answers.
struct HeaterWindow {
    HeaterWindow()
    {
        window.form->UpdateDataTimer->stop();
        heater().BeforeDialogShown = [this](HeaterReductionDialog& dialog) {
            ++dialogs;
            const int answer = answers.isEmpty() ? kCancel : answers.takeFirst();
            QTimer::singleShot(0, &dialog, [&dialog, answer] {
                if (answer == kCancel) {
                    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
                    return;
                }
                dialog.HeatingTimer->setTime(QTime(0, answer));
                QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
            });
        };
    }
    HeaterReduction& heater() { return window.form->Heater(); }
    QSlider* slider() { return window.form->HeatingSlider; }
    void tick(int times)
    {
        // The countdown's minutes pass at once: its tick is delivered as the timer would.
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(window.form->HeatingCountDownTimer, "timeout");
    }

    WindowFixture window;
    QList<int> answers;
    int dialogs = 0;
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
        QTest::addColumn<int>("dialogs");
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
            << 0 << false << 6 << 5 << 0 << 1 << 6 << "5 Min" << reduced << orange << red << true;
        QTest::newRow("10 to 6, Ok 5 minutes, 4 ticks")
            << 0 << false << 6 << 5 << 4 << 1 << 6 << "1 Min" << reduced << orange << red << true;
        QTest::newRow("10 to 6, Ok 5 minutes, 5 ticks")
            << 0 << false << 6 << 5 << 5 << 1 << 10 << "0 Min" << normal << green << windowText
            << false;
        QTest::newRow("10 to 0, Ok 59 minutes, 58 ticks")
            << 0 << false << 0 << 59 << 58 << 1 << 0 << "1 Min" << reduced << orange << red << true;
        QTest::newRow("10 to 0, Ok 59 minutes, 59 ticks")
            << 0 << false << 0 << 59 << 59 << 1 << 10 << "0 Min" << normal << green << windowText
            << false;
        QTest::newRow("10 to 8") << 0 << false << 8 << kNoDialog << 0 << 0 << 8 << "0 Min" << normal
                                 << green << orange << false;
        QTest::newRow("10 to 6, Cancel") << 0 << false << 6 << kCancel << 0 << 1 << 7 << "0 Min"
                                         << normal << green << orange << false;
        QTest::newRow("10 to 6, Ok 0 minutes")
            << 0 << false << 6 << 0 << 0 << 1 << 7 << "0 Min" << normal << green << orange << false;
        QTest::newRow("3 during a reduction") << 5 << false << 3 << kNoDialog << 0 << 1 << 3
                                              << "4 Min" << reduced << orange << red << true;
        QTest::newRow("3 during a reduction, 4 ticks")
            << 5 << false << 3 << kNoDialog << 4 << 1 << 10 << "0 Min" << normal << green
            << windowText << false;
        QTest::newRow("8 during a reduction") << 5 << false << 8 << kNoDialog << 0 << 1 << 8
                                              << "4 Min" << reduced << orange << orange << true;
        QTest::newRow("10 during a reduction") << 5 << false << 10 << kNoDialog << 0 << 1 << 10
                                               << "0 Min" << normal << green << windowText << false;
        QTest::newRow("another dialog open")
            << 0 << true << 6 << kNoDialog << 0 << 0 << 6 << "0 Min" << QString() << QColor()
            << windowText << false;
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
        if (running > 0) {
            w.answers << running;
            w.slider()->setValue(6);
            w.tick(1);
            QVERIFY(form.HeatingCountDownTimer->isActive());
        }
        form.ModalDialogOpen = otherDialogOpen;
        const int countdownLeft = form.HeatingCountDownTimer->remainingTime();
        const QString stateBefore = form.SystemStatPanel->text();
        const QColor stateColourBefore = TextColour(form.SystemStatPanel);
        if (answer != kNoDialog)
            w.answers << answer;

        w.slider()->setValue(move);
        if (running > 0 && form.HeatingCountDownTimer->isActive()) {
            // A move during a reduction leaves the running countdown alone.
            QVERIFY(form.HeatingCountDownTimer->remainingTime() <= countdownLeft);
        }
        w.tick(ticks);

        QFETCH(int, dialogs);
        QFETCH(int, slider);
        QFETCH(QString, panel);
        QFETCH(QString, state);
        QFETCH(QColor, stateColour);
        QFETCH(QColor, effect);
        QFETCH(bool, counting);
        QCOMPARE(w.dialogs, dialogs);
        QCOMPARE(w.slider()->value(), slider);
        QCOMPARE(form.HeatingTimerPanel->text(), panel);
        QCOMPARE(form.SystemStatPanel->text(), state.isEmpty() ? stateBefore : state);
        QCOMPARE(TextColour(form.SystemStatPanel),
                 stateColour.isValid() ? stateColour : stateColourBefore);
        QCOMPARE(form.EffectLabel->palette().color(QPalette::Active, QPalette::WindowText),
                 effect.isValid() ? effect : windowText);
        QCOMPARE(form.HeatingCountDownTimer->isActive(), counting);
        QCOMPARE(form.HeaterReduceLabel->isEnabledTo(form.HeaterGroupBox), counting);
        if (!counting)
            QCOMPARE(w.heater().ReductionTime(), ReductionBase);
        QCOMPARE(form.ModalDialogOpen, otherDialogOpen);
        QVERIFY(w.window.messages.isEmpty());
        // The group itself never shows.
        QVERIFY(form.HeaterGroupBox->isHidden());
        QVERIFY(!form.HeaterGroupBox->isEnabled());
    }

    void closingTheWindowEndsTheCountdown()
    {
        HeaterWindow w;
        MainWindow& form = *w.window.form;
        w.answers << 5;
        w.slider()->setValue(6);
        QVERIFY(form.HeatingCountDownTimer->isActive());
        form.FormClose();
        QVERIFY(!form.HeatingCountDownTimer->isActive());
        w.tick(5); // a tick already queued when the window closed
        QCOMPARE(w.slider()->value(), 6);
        QCOMPARE(form.HeatingTimerPanel->text(), QString("5 Min"));
    }

    // The warning as the user reads it, a minutes-only picker, and every way out of it.
    void warningDialog()
    {
        HeaterWindow w;
        MainWindow& form = *w.window.form;
        QStringList seen;
        bool closeByBox = true;
        w.heater().BeforeDialogShown = [&](HeaterReductionDialog& dialog) {
            // Closing is queued on its own so that a failed check cannot leave it open.
            QTimer::singleShot(0, &dialog, [&] {
                QVERIFY(dialog.isVisible());
                QVERIFY(dialog.isModal());
                QVERIFY(form.ModalDialogOpen);
                QCOMPARE(dialog.parentWidget(), &form);
                seen << dialog.windowTitle() << dialog.HeaterWarningGroupBox->title()
                     << dialog.WarningLine1->text() << dialog.WarningLine2->text()
                     << dialog.WarningLine3->text() << dialog.TimerLabel->text()
                     << dialog.MinLabel->text() << dialog.OkButton->text()
                     << dialog.CancelButton->text() << dialog.HeatingTimer->text();
                QCOMPARE(dialog.HeatingTimer->displayFormat(), QString("mm '"));
                QCOMPARE(dialog.HeatingTimer->sectionCount(), 1);
                const QDateTime day(QDate(2002, 10, 24), QTime(0, 0), Qt::UTC);
                QCOMPARE(dialog.HeatingTimer->minimumDateTime(), day);
                QCOMPARE(dialog.HeatingTimer->maximumDateTime(), day.addSecs(59 * 60));
                // A click into the picker gives it the focus and selects the minutes.
                dialog.activateWindow();
                dialog.HeatingTimer->setFocus();
                dialog.HeatingTimer->setSelectedSection(QDateTimeEdit::MinuteSection);
                QTest::keyClicks(dialog.HeatingTimer, "12");
                QCOMPARE(dialog.HeatingTimer->text(), QString("12 "));
            });
            QTimer::singleShot(0, &dialog, [&] {
                if (closeByBox)
                    dialog.close();
                else
                    QTest::keyClick(&dialog, Qt::Key_Return); // "&Ok" is the default button
            });
        };

        w.slider()->setValue(6);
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
        QCOMPARE(seen, texts);
        // Closed by its box: nothing chosen, the slider stops at 70 %.
        QVERIFY(!form.ModalDialogOpen);
        QCOMPARE(w.heater().ReductionTime(), ReductionBase);
        QCOMPARE(w.slider()->value(), 7);

        // Made anew: the picker starts at 00 again; Return confirms the typed minutes.
        seen.clear();
        closeByBox = false;
        w.slider()->setValue(4);
        QCOMPARE(seen, texts);
        QVERIFY(!form.ModalDialogOpen);
        QCOMPARE(w.slider()->value(), 4);
        QCOMPARE(form.HeatingTimerPanel->text(), QString("12 Min"));
        QCOMPARE(w.heater().ReductionTime(), ReductionBase + 12.0 / 1440);
        QVERIFY(form.findChildren<HeaterReductionDialog*>().isEmpty()); // destroyed after closing
    }
};

QTEST_MAIN(TestHeater)
#include "tst_heater.moc"
