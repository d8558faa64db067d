#include "logs/DateTimeValue.h"

#include <cmath>

namespace koldan {

namespace {
constexpr double kMsecsPerDay = 86400000.0;
const QDate kDayZero(1899, 12, 30);
constexpr double kFarthestDay = 1e8; // about 270,000 years either way
} // namespace

double ToDateTimeValue(const QDateTime& local)
{
    const QDateTime shown = local.toLocalTime();
    const auto days = static_cast<double>(kDayZero.daysTo(shown.date()));
    return days + shown.time().msecsSinceStartOfDay() / kMsecsPerDay;
}

QDateTime FromDateTimeValue(double value)
{
    const double days = std::floor(value);
    // No number, or far beyond any calendar the program shows: no moment at all (the day
    // count would not fit a whole number).
    if (!(std::fabs(days) <= kFarthestDay))
        return {};
    auto msecs = static_cast<qint64>(std::llround((value - days) * kMsecsPerDay));
    QDate date = kDayZero.addDays(static_cast<qint64>(days));
    if (msecs >= static_cast<qint64>(kMsecsPerDay)) { // rounded up to the next midnight
        date = date.addDays(1);
        msecs = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

} // namespace koldan
