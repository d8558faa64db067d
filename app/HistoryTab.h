// The History tab: the store beside the logs, fed from every status evaluation, and its page
// after the window's other tabs.
#pragma once

namespace koldan {

class TForm1;

void AddHistoryTab(TForm1& form);

} // namespace koldan
