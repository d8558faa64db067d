// The roll-up of samples into minutes and the compact form an hour of minutes is stored in.
#pragma once

#include "history/HistorySample.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace koldan::history {

inline constexpr qint64 kMinuteMsecs = 60'000;
inline constexpr qint64 kHourMsecs = 3'600'000;

// Samples (in time order) to one point per minute: minimum, mean and maximum of each series
// over the samples that had a value; the highest level; a shutdown pending in any of them.
std::vector<HistoryPoint> RollUpToMinutes(const std::vector<HistorySample>& samples);

// Two roll-ups of the same minute as one (a clock set back can bring samples twice).
HistoryPoint MergeMinutes(const HistoryPoint& a, const HistoryPoint& b);

// The minutes of one hour, column by column, each column stored as differences, then
// compressed: readings change slowly, so most differences are small and compress well.
// Values are kept at whole tenths, rpm, percent and MHz.
QByteArray EncodeHour(qint64 hourStartMsecs, const std::vector<HistoryPoint>& minutes);
// std::nullopt: not a chunk this program wrote.
std::optional<std::vector<HistoryPoint>> DecodeHour(qint64 hourStartMsecs, const QByteArray& chunk);

} // namespace koldan::history
