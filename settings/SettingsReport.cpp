/*
 * A single shared state decides whether a settings problem opens a box, joins a gathered box, or
 * only reaches the status bar.
 */
#include "settings/SettingsReport.h"

#include "platform/MessageBox.h"

#include <QStringList>

namespace koldan {

namespace {

struct ReportState {
    const void* owner = nullptr;
    SettingsReport::StatusSink statusBar;
    QString toldCause;
    int gatherings = 0;
    QStringList gathered;
};

// Settings are only touched on the user-interface thread.
ReportState& State()
{
    static ReportState state;
    return state;
}

void ShowError(const QString& text)
{
    ShowMessage(QStringLiteral("Error: ") + text);
}

} // namespace

void SettingsReport::Attach(const void* owner, StatusSink statusBar)
{
    ReportState& state = State();
    state.owner = owner;
    state.statusBar = std::move(statusBar);
    state.toldCause.clear();
}

void SettingsReport::Detach(const void* owner)
{
    ReportState& state = State();
    // Only the owner that attached may detach, so an older window ending cannot drop a newer
    // window's status bar.
    if (state.owner != owner)
        return;
    state.owner = nullptr;
    state.statusBar = nullptr;
    state.toldCause.clear();
}

SettingsReport::Gathering::Gathering()
{
    ++State().gatherings;
}

SettingsReport::Gathering::~Gathering()
{
    ReportState& state = State();
    // Nested gatherings only count down. The outermost clears the gathered lines before showing
    // them, so two lines told give one box with two lines.
    if (--state.gatherings > 0 || state.gathered.isEmpty())
        return;
    const QString text = state.gathered.join('\n');
    state.gathered.clear();
    ShowError(text);
}

void SettingsReport::Tell(const QString& text)
{
    ReportState& state = State();
    if (state.gatherings > 0)
        state.gathered << text;
    else
        ShowError(text);
}

bool SettingsReport::FirstTimeOf(const QString& cause, const QString& statusText)
{
    ReportState& state = State();
    // One cause is remembered: after A, then B, telling A again returns true once more.
    if (state.toldCause != cause) {
        state.toldCause = cause;
        return true;
    }
    if (!statusText.isEmpty() && state.statusBar)
        state.statusBar(statusText);
    return false;
}

void SettingsReport::FileWorks()
{
    State().toldCause.clear();
}

} // namespace koldan
