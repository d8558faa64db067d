// The "RTC" page, hidden: the unit's clock and weekday start-up schedule, present but
// disabled for the run.
#pragma once

class QWidget;

namespace koldan {

QWidget* BuildRtcPage();

} // namespace koldan
