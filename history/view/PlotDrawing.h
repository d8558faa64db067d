// What the History page puts on its plot, from the columns of a range: the curves, the
// shaded warning and critical periods, the limit lines, the text under the pointer.
#pragma once

#include "history/HistoryBuckets.h"

#include <QString>
#include <QVector>
#include <array>
#include <vector>

class QCPAbstractItem;
class QCPAxisRect;
class QCPGraphData;
class QCustomPlot;

namespace koldan::history {

// Milliseconds to the time axis' seconds.
inline double AxisSeconds(qint64 msecs)
{
    return double(msecs) / 1000.0;
}

// The locale's short time (with seconds when asked) and date-and-time formats: the axis
// and the pointer's text show times the same way.
QString LocaleTimeFormat(bool seconds);
QString LocaleDateTimeFormat(bool seconds);
// The state's name as the state panel shows it.
QString StateName(int stateCode);

// A recorded gap starts between the two columns.
bool GapBetween(const std::vector<Gap>& gaps, const Bucket& earlier, const Bucket& later);

// One series as the plot draws it: each column's minimum and maximum (so that a year shows
// every peak an hour would), broken where the series has no value or a gap was recorded.
QVector<QCPGraphData> ColumnPoints(const HistoryBuckets& buckets, const std::vector<Gap>& gaps,
                                   int series, bool celsius);

// Warning and critical periods and a pending shutdown as areas behind the curves of one of
// the plot's areas.
std::vector<QCPAbstractItem*> ShadeLevels(QCustomPlot& plot, QCPAxisRect& area,
                                          const HistoryBuckets& buckets,
                                          const std::vector<Gap>& gaps);

// The warning and shut-down limits as dashed lines across the range.
std::vector<QCPAbstractItem*> DrawLimitLines(QCustomPlot& plot, double warning, double shutdown);

// The readings of one column: exact for a single sample, mean and span for several.
QString ColumnText(const Bucket& bucket, const std::array<QString, kSensorCount>& names,
                   const std::array<bool, kSeriesCount>& shown, bool celsius);

} // namespace koldan::history
