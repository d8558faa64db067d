// The History tab: the session's history, shown by a page loaded when the tab is first shown,
// after the window's other tabs.
#pragma once

class QTabWidget;

namespace koldan {

class UnitSession;

void AddHistoryTab(QTabWidget& tabs, UnitSession& session);

} // namespace koldan
