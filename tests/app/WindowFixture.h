// The real main window, offscreen, against the simulated unit driven through the exchange
// thread as a unit on USB is; message boxes are recorded instead of opened. Controls are
// found by their object names, as a user finds them by their captions.
#pragma once

#include "app/BootTemperatureComboBox.h"
#include "app/LimitEdit.h"
#include "app/MainWindow.h"
#include "link/SimulatedUnit.h"
#include "logs/LogFile.h"
#include "platform/MessageBox.h"
#include "session/DisplayComposer.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"

#include <QComboBox>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

namespace koldan {

inline constexpr int kSettleMs = 10000;

// A control of the window by its object name; a missing one ends the test run, since every
// later step would only fail less clearly.
template <typename Widget = QWidget> Widget* Find(const QObject& root, const QString& name)
{
    auto* widget = root.findChild<Widget*>(name);
    if (!widget)
        qFatal("no control named %s", qPrintable(name));
    return widget;
}

// A choice made by the user: the entry is selected and the control reports it.
inline void Choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Shows what the status bar's queue holds (the start-up's evaluation leaves its texts there).
inline void DrainStatusQueue(MainWindow& form)
{
    UnitSession& session = form.Session();
    for (int tick = 0; tick < 20 && !session.StatusQueue()->Empty(); ++tick)
        session.OnStatusTick();
}

// Everything asked of the unit so far has its answer or its failure.
inline bool Settle(MainWindow& form, int milliseconds = kSettleMs)
{
    return QTest::qWaitFor([&form] { return !form.Session().Exchange().Busy(); }, milliseconds);
}

// The 3 s tick: line 2 and a status read, waited for as the window would see them.
inline bool Poll(MainWindow& form)
{
    form.Session().OnPollTick();
    return Settle(form);
}

// The periodic ticks stopped (poll, status bar, write-changes, line 1), and what they had
// sent answered: from here on the test alone decides when each runs.
inline bool HoldTicks(MainWindow& form)
{
    UnitSession& session = form.Session();
    for (QTimer* timer : {&session.PollTimer(), &session.StatusTimer(),
                          &session.WriteChangesTimer(), &session.Line1Timer()})
        timer->stop();
    return Settle(form);
}

// The write-changes tick, and the frames it sent.
inline bool WriteChanges(MainWindow& form)
{
    form.Session().OnWriteChangesTick();
    return Settle(form);
}

// The records in the error log: every line after the column titles and the blank line.
inline int ErrorRecords(MainWindow& form)
{
    const LogFile* errorLog = form.Session().ErrorLog();
    if (!errorLog)
        return 0;
    QFile log(errorLog->FileName());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return std::max(0, static_cast<int>(log.readAll().count("\r\n")) - 2);
}

struct WindowFixture {
    explicit WindowFixture(bool unitPresent = true, bool show = true,
                           const std::function<void(SimulatedUnit&)>& prepare = {},
                           StartOrigin origin = StartOrigin::User)
    {
        previous = SetMessagePresenter([this](const QString& text) { messages << text; });
        auto simulated = std::make_unique<SimulatedUnit>();
        simulated->SetPresentAtOpen(unitPresent);
        if (prepare)
            prepare(*simulated);
        unit = simulated.get();
        form = std::make_unique<MainWindow>(std::move(simulated), origin);
        if (form->TerminationRequested())
            return;
        if (show)
            form->show();
        // The start-up's reads and the fans' reset have gone out; a test that needs the
        // start-up finished checks it itself.
        (void)QTest::qWaitFor(
            [this] {
                const UnitSession& session = form->Session();
                return session.WaitingForUnit() || session.StartupComplete();
            },
            kSettleMs);
        Settle(*form);
    }
    ~WindowFixture()
    {
        form.reset();
        SetMessagePresenter(previous);
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    UnitSession& Session() { return form->Session(); }
    SettingsModel& Settings() { return form->Session().Settings(); }

    QStringList messages;
    SimulatedUnit* unit = nullptr;
    std::unique_ptr<MainWindow> form;
    MessagePresenter previous;
};

} // namespace koldan
