// Date-times as the logs and the reminder date keep them: days since 30 December 1899
// 00:00 local time, with the time of day as the fraction (2 January 1900 12:00 is 3.5).
#pragma once

#include <QDateTime>

namespace koldan {

double ToDateTimeValue(const QDateTime& local);
// For values from 0 on; the time of day is rounded to the millisecond. A value that is no
// number or lies too far out gives an invalid date-time.
QDateTime FromDateTimeValue(double value);

} // namespace koldan
