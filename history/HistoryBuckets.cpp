/*
 * Groups time-stamped history points into fixed-width time buckets, keeping per-series minimum,
 * maximum and a count-weighted sum in each bucket. Add only ever extends the newest bucket or
 * appends a new one after it, so bucket indices stay strictly increasing from front to back.
 * DropBefore trims whole buckets from the front, Stats folds every remaining bucket into one range
 * summary, and At relies on the sorted indices to find a bucket by binary search.
 */
#include "history/HistoryBuckets.h"

#include <algorithm>

namespace koldan::history {

namespace {

// Floor division, so negative times fall into their own buckets: with width 1000, -1 gives (-1 -
// 999) / 1000 = -1, where plain division would give 0 and merge -999..999 into one bucket.
qint64 IndexOf(qint64 msecs, qint64 width)
{
    return msecs >= 0 ? msecs / width : (msecs - width + 1) / width;
}

} // namespace

// A width below 1 is raised to 1, so IndexOf never divides by zero or by a negative width.
HistoryBuckets::HistoryBuckets(qint64 widthMsecs) : width_(std::max<qint64>(widthMsecs, 1)) {}

void HistoryBuckets::Add(const HistoryPoint& point)
{
    const qint64 index = IndexOf(point.msecs, width_);
    // A point past the newest bucket opens a new one; a point in the newest bucket's span falls
    // through and is merged into it.
    if (buckets_.empty() || buckets_.back().index < index) {
        Bucket bucket;
        bucket.index = index;
        bucket.firstMsecs = point.msecs;
        buckets_.push_back(bucket);
    } else if (buckets_.back().index > index) {
        return; // out of order: never drawn backwards
    }
    Bucket& bucket = buckets_.back();
    for (int s = 0; s < kSeriesCount; ++s) {
        if (!HasValue(point.mean[s]))
            continue;
        // The first value of a series in a bucket sets min and max outright instead of being
        // compared with the default-initialised fields.
        const bool first = bucket.weight[s] == 0;
        bucket.min[s] = first ? point.min[s] : std::min(bucket.min[s], point.min[s]);
        bucket.max[s] = first ? point.max[s] : std::max(bucket.max[s], point.max[s]);
        // The mean is weighted by the point's sample count, so Stats can later return the mean
        // over samples rather than over points.
        bucket.sum[s] += point.mean[s] * point.count;
        bucket.weight[s] += point.count;
    }
    bucket.level = std::max(bucket.level, point.level);
    bucket.shutdownPending = bucket.shutdownPending || point.shutdownPending;
    bucket.lastMsecs = point.msecs;
    bucket.last = point;
}

void HistoryBuckets::DropBefore(qint64 msecs)
{
    // A bucket is dropped only when its whole span ends at or before msecs: with width 1000, index
    // 2 covers 2000..2999 and goes once msecs is 3000 or more.
    while (!buckets_.empty() && (buckets_.front().index + 1) * width_ <= msecs)
        buckets_.pop_front();
}

RangeStats HistoryBuckets::Stats(int series) const
{
    RangeStats stats;
    double sum = 0;
    qint64 weight = 0;
    for (const Bucket& bucket : buckets_) {
        if (bucket.weight[series] == 0)
            continue;
        // A weight still zero means no earlier bucket held this series, so the first one found
        // sets min and max.
        stats.min = weight ? std::min(stats.min, bucket.min[series]) : bucket.min[series];
        stats.max = weight ? std::max(stats.max, bucket.max[series]) : bucket.max[series];
        sum += bucket.sum[series];
        weight += bucket.weight[series];
    }
    // With no value in any bucket, mean keeps RangeStats' default.
    if (weight)
        stats.mean = sum / double(weight);
    return stats;
}

const Bucket* HistoryBuckets::At(qint64 msecs) const
{
    const qint64 index = IndexOf(msecs, width_);
    const auto found = std::lower_bound(buckets_.begin(), buckets_.end(), index,
                                        [](const Bucket& b, qint64 i) { return b.index < i; });
    // Returns nullptr when the time's bucket was never created or has been dropped.
    return found != buckets_.end() && found->index == index ? &*found : nullptr;
}

} // namespace koldan::history
