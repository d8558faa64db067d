// The real main window, offscreen, against the simulated unit; message boxes are recorded
// instead of waiting for a click.
#pragma once

#include "app/BootTemperatureComboBox.h"
#include "app/LimitEdit.h"
#include "app/MainWindow.h"
#include "link/SimulatedUnit.h"
#include "logs/LogFile.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

namespace koldan {

// A choice made by the user: the entry is selected and the control reports it.
inline void Choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The records in the error log: every line after the column titles and the blank line.
inline int ErrorRecords(const MainWindow& form)
{
    QFile log(form.ErrorLog->FileName());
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
        if (show && !form->TerminationRequested())
            form->show();
    }
    ~WindowFixture()
    {
        form.reset();
        SetMessagePresenter(previous);
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    QStringList messages;
    SimulatedUnit* unit = nullptr;
    std::unique_ptr<MainWindow> form;
    MessagePresenter previous;
};

} // namespace koldan
