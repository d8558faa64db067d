#include "logs/DateTimeValue.h"

#include <cmath>

namespace koldan {

namespace {
constexpr double kMsecsPerDay = 86400000.0;
const QDate kDayZero(1899, 12, 30);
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
    auto msecs = static_cast<qint64>(std::llround((value - days) * kMsecsPerDay));
    QDate date = kDayZero.addDays(static_cast<qint64>(days));
    if (msecs >= static_cast<qint64>(kMsecsPerDay)) { // rounded up to the next midnight
        date = date.addDays(1);
        msecs = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

} // namespace koldan
