// The History tab: the store beside the logs, fed from every status evaluation, and its page
// after the window's other tabs.
#pragma once

namespace koldan {

class MainWindow;

void AddHistoryTab(MainWindow& form);

} // namespace koldan
