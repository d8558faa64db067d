/*
 * Turns the columns of a shown range into what the History page's plot carries. ColumnPoints
 * builds each series' points, ShadeLevels and DrawLimitLines add items to a plot and return them
 * as a list, and ColumnText builds the pointer's text. Times arrive in UTC milliseconds and reach
 * the axes through AxisSeconds.
 */
#include "history/view/PlotDrawing.h"

#include "history/SeriesText.h"
#include "status/StateCodes.h"
#include "status/StatusSnapshot.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <qcustomplot.h>

namespace koldan::history {

namespace {

// The fourth value is alpha: the shades are mostly transparent, so the grid and curves show
// through them.
const QColor kWarningShade(255, 165, 0, 60);
const QColor kCriticalShade(255, 0, 0, 60);
const QColor kPendingHatch(200, 0, 0, 120);

QCPAbstractItem* Shade(QCustomPlot& plot, QCPAxisRect& area, qint64 from, qint64 to,
                       const QBrush& brush)
{
    auto* rect = new QCPItemRect(&plot);
    rect->setLayer(QStringLiteral("grid")); // behind the curves
    rect->setClipAxisRect(&area);
    for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
        corner->setAxes(area.axis(QCPAxis::atBottom), area.axis(QCPAxis::atLeft));
        corner->setAxisRect(&area);
    }
    // Only Y is a ratio of the axis rect: 0 to 1 covers the area's whole height whatever its value
    // range, while X stays in axis seconds.
    rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->topLeft->setCoords(AxisSeconds(from), 0);
    rect->bottomRight->setCoords(AxisSeconds(to), 1);
    rect->setPen(Qt::NoPen);
    rect->setBrush(brush);
    return rect;
}

} // namespace

QString LocaleTimeFormat(bool seconds)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A short format without seconds gains them after the minutes, so "h:mm" becomes "h:mm:ss";
    // one that already has "ss" is left as it is.
    if (seconds && !format.contains(QLatin1String("ss")))
        format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return format;
}

QString LocaleDateTimeFormat(bool seconds)
{
    return QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
           LocaleTimeFormat(seconds);
}

QString StateName(int stateCode)
{
    const auto known = LookupStateCode(stateCode);
    // A code the table does not know shows the text of kUnknownCodeShownAs.
    return known ? known->panelText : LookupStateCode(kUnknownCodeShownAs)->panelText;
}

bool GapBetween(const std::vector<Gap>& gaps, const Bucket& earlier, const Bucket& later)
{
    return std::any_of(gaps.cbegin(), gaps.cend(), [&](const Gap& gap) {
        // Counts a gap starting at or after the earlier column's last sample and before the later
        // one's first: with earlier last at 1000 and later first at 5000, a gap from 1000 counts
        // and one from 5000 does not.
        return gap.fromMsecs >= earlier.lastMsecs && gap.fromMsecs < later.firstMsecs;
    });
}

QVector<QCPGraphData> ColumnPoints(const HistoryBuckets& buckets, const std::vector<Gap>& gaps,
                                   int series, bool celsius)
{
    // Points sit at each column's centre: index 3 with a 60000 ms width gives 180 s plus 30 s, so
    // key 210.
    const double halfColumn = AxisSeconds(buckets.Width()) / 2;
    auto value = [&](double v) { return IsTemperature(series) ? InUserUnit(v, celsius) : v; };
    QVector<QCPGraphData> points;
    // Two points per column covers the minimum and maximum; each gap's break adds one more.
    points.reserve(int(buckets.Buckets().size()) * 2);
    const Bucket* previous = nullptr;
    for (const Bucket& bucket : buckets.Buckets()) {
        const double key = AxisSeconds(bucket.index * buckets.Width()) + halfColumn;
        if (previous && GapBetween(gaps, *previous, bucket))
            points.append({key - halfColumn, qQNaN()}); // never drawn across a gap
        previous = &bucket;
        // A column with no reading for this series becomes a NaN, so the curve breaks instead of
        // bridging the empty column.
        if (bucket.weight[series] == 0) {
            points.append({key, qQNaN()});
            continue;
        }
        // Minimum then maximum on the same key draw one vertical stroke; when both are equal, only
        // one point is added.
        points.append({key, value(bucket.min[series])});
        if (bucket.max[series] != bucket.min[series])
            points.append({key, value(bucket.max[series])});
    }
    return points;
}

std::vector<QCPAbstractItem*> ShadeLevels(QCustomPlot& plot, QCPAxisRect& area,
                                          const HistoryBuckets& buckets,
                                          const std::vector<Gap>& gaps)
{
    std::vector<QCPAbstractItem*> items;
    const auto& columns = buckets.Buckets();
    // Runs of columns with the same key, each one area.
    auto runs = [&](auto keyOf, auto brushOf) {
        // Each pass of the loop finds one run: j moves on while the next column has the same key
        // and no gap begins between them, and the run spans from its first column's start to its
        // last column's end, (index + 1) times the width.
        for (std::size_t i = 0; i < columns.size();) {
            const int key = keyOf(columns[i]);
            std::size_t j = i;
            while (j + 1 < columns.size() && keyOf(columns[j + 1]) == key &&
                   !GapBetween(gaps, columns[j], columns[j + 1]))
                ++j;
            // Key 0 marks a run that gets no shading, but it still advances i past its columns.
            if (key)
                items.push_back(Shade(plot, area, columns[i].index * buckets.Width(),
                                      (columns[j].index + 1) * buckets.Width(), brushOf(key)));
            i = j + 1;
        }
    };
    // Levels below Warning map to 0; Critical gets the red shade and any other level from Warning
    // up gets the orange one.
    runs([](const Bucket& b) { return b.level >= int(StatusLevel::Warning) ? b.level : 0; },
         [](int level) {
             return QBrush(level == int(StatusLevel::Critical) ? kCriticalShade : kWarningShade);
         });
    // A second, independent pass hatches pending shutdowns, so a hatch can lie over a warning or
    // critical shade.
    runs([](const Bucket& b) { return int(b.shutdownPending); },
         [](int) { return QBrush(kPendingHatch, Qt::BDiagPattern); });
    return items;
}

std::vector<QCPAbstractItem*> DrawLimitLines(QCustomPlot& plot, double warning, double shutdown)
{
    std::vector<QCPAbstractItem*> items;
    auto line = [&](double value, const QColor& colour) {
        auto* limit = new QCPItemStraightLine(&plot);
        limit->point1->setAxes(plot.xAxis, plot.yAxis);
        limit->point2->setAxes(plot.xAxis, plot.yAxis);
        // A straight line runs endlessly through its two points: the current X range only fixes
        // its direction, and it still spans the plot after a drag.
        limit->point1->setCoords(plot.xAxis->range().lower, value);
        limit->point2->setCoords(plot.xAxis->range().upper, value);
        limit->setPen(QPen(colour, 1.5, Qt::DashLine));
        items.push_back(limit);
    };
    line(warning, QColor(255, 140, 0));
    line(shutdown, QColor(220, 0, 0));
    // The temperature axis is widened to hold both limits with one unit to spare: a range of 30 to
    // 60 with limits 70 and 85 becomes 29 to 86.
    QCPRange range = plot.yAxis->range();
    range.expand(warning);
    range.expand(shutdown);
    plot.yAxis->setRange(range.lower - 1, range.upper + 1);
    return items;
}

QString ColumnText(const Bucket& bucket, const std::array<QString, kSensorCount>& names,
                   const std::array<bool, kSeriesCount>& shown, bool celsius)
{
    // The heading is the time of the column's last sample, with seconds.
    QStringList lines{QLocale().toString(QDateTime::fromMSecsSinceEpoch(bucket.lastMsecs),
                                         LocaleDateTimeFormat(true))};
    for (int s = 0; s < kSeriesCount; ++s) {
        // Series without readings in this column, or hidden by the user, are left out.
        if (bucket.weight[s] == 0 || !shown[s])
            continue;
        const double mean = bucket.sum[s] / double(bucket.weight[s]);
        QString text =
            QStringLiteral("%1: %2 %3")
                .arg(SeriesName(s, names), Formatted(s, mean, celsius), UnitOf(s, celsius));
        // A column of several readings: their mean, and the span they covered.
        if (bucket.min[s] != bucket.max[s])
            text += QStringLiteral(" (%1 to %2)")
                        .arg(Formatted(s, bucket.min[s], celsius),
                             Formatted(s, bucket.max[s], celsius));
        lines << text;
    }
    // The state name comes from the column's last sample, while the level comes from the column as
    // a whole.
    lines << QStringLiteral("State: %1 (%2)")
                 .arg(StateName(bucket.last.stateCode), LevelName(StatusLevel(bucket.level)));
    return lines.join(QLatin1Char('\n'));
}

} // namespace koldan::history
