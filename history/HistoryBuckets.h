// The points of a shown range gathered into columns of equal width (one per pixel), so that a
// year draws as fast as an hour: each column keeps its minimum, maximum and mean per series.
#pragma once

#include "history/HistorySample.h"

#include <deque>

namespace koldan::history {

struct RangeStats {
    double min = kNoValue, mean = kNoValue, max = kNoValue;
};

struct Bucket {
    qint64 index = 0; // the column's start is index * width
    std::array<double, kSeriesCount> min{}, max{}, sum{};
    std::array<qint64, kSeriesCount> weight{}; // samples with a value
    int level = 0;
    bool shutdownPending = false;
    qint64 firstMsecs = 0, lastMsecs = 0; // of the points in it
    HistoryPoint last;                    // the newest point, for exact values under the pointer
};

class HistoryBuckets {
public:
    explicit HistoryBuckets(qint64 widthMsecs);

    qint64 Width() const { return width_; }
    // Points come in time order.
    void Add(const HistoryPoint& point);
    // Forgets the columns that end before this time.
    void DropBefore(qint64 msecs);
    const std::deque<Bucket>& Buckets() const { return buckets_; }
    // Minimum, sample-weighted mean and maximum of a series over everything added.
    RangeStats Stats(int series) const;
    // The column holding this time, or nullptr.
    const Bucket* At(qint64 msecs) const;

private:
    qint64 width_;
    std::deque<Bucket> buckets_;
};

} // namespace koldan::history
