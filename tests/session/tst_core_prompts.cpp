// The core's questions without a window, under QCoreApplication: the defaults a run without
// a user answers, the heater's count-down on its own timer once the time is answered, and
// answers that come after their asker is gone.
#include "logs/LogFile.h"
#include "logs/LogSizeReminder.h"
#include "platform/HeadlessPrompts.h"
#include "session/HeaterCountdown.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace koldan;

namespace {

// Keeps each question's callback until the test answers it.
struct HeldPrompts final : Prompts {
    void Tell(const QString&) override {}
    void AskToClearOperationLog(int, Clock, std::function<void(bool clear)> answered) override
    {
        clear = std::move(answered);
    }
    void AskHeaterReductionMinutes(std::function<void(int minutes)> answered) override
    {
        minutes = std::move(answered);
    }
    std::function<void(bool clear)> clear;
    std::function<void(int minutes)> minutes;
};

// What the core logs under "koldan.prompts" while one is alive.
struct PromptTrace {
    PromptTrace() { previous = qInstallMessageHandler(Record); }
    ~PromptTrace() { qInstallMessageHandler(previous); }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtInfoMsg && QByteArray(context.category) == "koldan.prompts")
            Lines() << text;
    }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler previous = nullptr;
};

// The two logs in a folder of the test's own, the operation log large enough to be offered.
struct Logs {
    Logs()
    {
        QFile file(dir.filePath("Operatation.log"));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    QByteArray Read() const
    {
        QFile file(dir.filePath("Operatation.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QByteArray content = QByteArray("x\r\n").repeated(501000 / 3);
    LogFile operation{dir.filePath("Operatation.log")};
    LogFile error{dir.filePath("Error.log")};
    bool modalDialogOpen = false;
    QStringList posted;
};

} // namespace

class TestCorePrompts : public QObject {
    Q_OBJECT
private slots:
    // Nobody to ask: the log stays, the heater stays at 70 % or more, and the run's log
    // says what was asked and answered.
    void headlessAnswersTheDefaults()
    {
        PromptTrace::Lines().clear();
        const PromptTrace trace;
        HeadlessPrompts prompts;
        Logs logs;
        LogSizeReminder reminder(
            logs.operation, logs.error, logs.modalDialogOpen,
            [&logs](const QString& text) { logs.posted << text; }, prompts);
        reminder.CheckLogSizes();
        QVERIFY(logs.modalDialogOpen); // asked; the answer comes from the event loop
        QVERIFY(logs.posted.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(logs.posted, QStringList{"Log clear canceled"}, 5000);
        QVERIFY(!logs.modalDialogOpen);
        QCOMPARE(logs.Read(), logs.content);

        bool heaterDialogOpen = false;
        HeaterCountdown heater(prompts, heaterDialogOpen);
        QSignalSpy moved(&heater, &HeaterCountdown::sliderMoved);
        QSignalSpy states(&heater, &HeaterCountdown::stateChanged);
        heater.MoveSlider(6);
        QVERIFY(heaterDialogOpen);
        QTRY_VERIFY_WITH_TIMEOUT(!heaterDialogOpen, 5000);
        QCOMPARE(heater.Position(), 7);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0][0].toInt(), 7);
        QCOMPARE(states.last()[0].toString(), QString("Normal"));
        QCOMPARE(states.last()[1].value<StatusLevel>(), StatusLevel::Normal);
        QVERIFY(!heater.Counting());
        QCOMPARE(heater.ReductionTime(), ReductionBase);

        QCOMPARE(PromptTrace::Lines().size(), 2);
        QVERIFY2(PromptTrace::Lines()[0].contains("501kb") &&
                     PromptTrace::Lines()[0].contains("answered no"),
                 qPrintable(PromptTrace::Lines()[0]));
        QVERIFY2(PromptTrace::Lines()[1].contains("answered 0 minutes"),
                 qPrintable(PromptTrace::Lines()[1]));
    }

    // Answered 3 minutes, the count-down ticks on its own timer back to full power.
    void countdownRunsOnItsTimer()
    {
        HeldPrompts prompts;
        bool dialogOpen = false;
        HeaterCountdown heater(prompts, dialogOpen);
        QCOMPARE(heater.TickInterval(), 60000);
        heater.SetTickInterval(20);
        QStringList minutes;
        connect(&heater, &HeaterCountdown::minutesChanged, this,
                [&minutes](const QString& text) { minutes << text; });
        heater.MoveSlider(6);
        QVERIFY(prompts.minutes);
        QVERIFY(!heater.Counting()); // nothing reduced before the answer
        prompts.minutes(3);
        QVERIFY(!dialogOpen);
        QVERIFY(heater.Counting());
        QTRY_COMPARE_WITH_TIMEOUT(heater.Position(), HeaterCountdown::kFullPower, 5000);
        QCOMPARE(minutes, QStringList({"3 Min", "2 Min", "1 Min", "0 Min", "0 Min"}));
        QVERIFY(!heater.Counting());
        QCOMPARE(heater.ReductionTime(), ReductionBase);
    }

    // The asker went (the window closed) while the question was open: its answer touches
    // nothing, not even the shared flag.
    void answersAfterTheAskerWentDoNothing()
    {
        HeldPrompts prompts;
        Logs logs;
        {
            LogSizeReminder reminder(
                logs.operation, logs.error, logs.modalDialogOpen,
                [&logs](const QString& text) { logs.posted << text; }, prompts);
            reminder.CheckLogSizes();
        }
        QVERIFY(prompts.clear);
        prompts.clear(true);
        QCOMPARE(logs.Read(), logs.content);
        QVERIFY(logs.posted.isEmpty());
        QVERIFY(logs.modalDialogOpen);

        bool dialogOpen = false;
        {
            HeaterCountdown heater(prompts, dialogOpen);
            heater.MoveSlider(6);
        }
        QVERIFY(prompts.minutes);
        prompts.minutes(5);
        QVERIFY(dialogOpen);
    }
};

QTEST_GUILESS_MAIN(TestCorePrompts)
#include "tst_core_prompts.moc"
