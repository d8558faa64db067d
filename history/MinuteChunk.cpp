/*
 * Turns time-ordered samples into one point per minute holding each series' minimum, mean and
 * maximum, merges two points of the same minute, and packs an hour of points into a compressed
 * chunk and back. RollUpToMinutes feeds each sample to Add over a running MinuteSums and closes it
 * with Finish when the minute changes. DecodeHour reads the layout EncodeHour writes straight from
 * the uncompressed bytes and rejects any chunk whose version or length does not match.
 */
#include "history/MinuteChunk.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace koldan::history {

namespace {

constexpr quint8 kChunkVersion = 1;
// The lowest qint16 marks a missing reading; ToStored clamps real values to ±32767, so no reading
// can collide with it.
constexpr qint16 kAbsent = std::numeric_limits<qint16>::min();

qint16 ToStored(double value)
{
    if (!HasValue(value))
        return kAbsent;
    // Rounds to the nearest whole unit, then clamps: 215.6 becomes 216, and 40000 becomes 32767.
    return static_cast<qint16>(std::clamp<long long>(std::llround(value), -32767, 32767));
}

double FromStored(qint16 value)
{
    return value == kAbsent ? kNoValue : double(value);
}

// The sums and counts are kept per series, so a series missing from some samples is averaged only
// over the samples that had it.
struct MinuteSums {
    HistoryPoint point;
    std::array<double, kSeriesCount> sum{};
    std::array<int, kSeriesCount> counted{};
};

void Add(MinuteSums& minute, const HistorySample& sample)
{
    HistoryPoint& point = minute.point;
    for (int s = 0; s < kSeriesCount; ++s) {
        const double value = sample.values[s];
        if (!HasValue(value))
            continue;
        // The first value of a series in the minute sets both bounds, because min and max hold
        // nothing meaningful before it.
        point.min[s] = minute.counted[s] ? std::min(point.min[s], value) : value;
        point.max[s] = minute.counted[s] ? std::max(point.max[s], value) : value;
        minute.sum[s] += value;
        ++minute.counted[s];
    }
    // Every sample of the minute is counted, even one in which every series was absent.
    ++point.count;
    point.stateCode = sample.stateCode; // the last state of the minute
    point.level = std::max(point.level, sample.level);
    point.shutdownPending = point.shutdownPending || sample.shutdownPending;
}

HistoryPoint Finish(const MinuteSums& minute)
{
    HistoryPoint point = minute.point;
    for (int s = 0; s < kSeriesCount; ++s) {
        if (minute.counted[s] == 0)
            point.min[s] = point.mean[s] = point.max[s] = kNoValue;
        else
            point.mean[s] = minute.sum[s] / minute.counted[s];
    }
    return point;
}

} // namespace

std::vector<HistoryPoint> RollUpToMinutes(const std::vector<HistorySample>& samples)
{
    std::vector<HistoryPoint> minutes;
    std::optional<MinuteSums> current;
    for (const HistorySample& sample : samples) {
        // Floors to the minute: 125000 ms gives 120000. Only the current minute is compared, so a
        // sample that returns to an earlier minute opens a second point for that minute.
        const qint64 start = sample.msecs - sample.msecs % kMinuteMsecs;
        if (current && current->point.msecs != start) {
            minutes.push_back(Finish(*current));
            current.reset();
        }
        if (!current) {
            current.emplace();
            current->point.msecs = start;
            current->point.count = 0;
        }
        Add(*current, sample);
    }
    if (current)
        minutes.push_back(Finish(*current));
    return minutes;
}

HistoryPoint MergeMinutes(const HistoryPoint& a, const HistoryPoint& b)
{
    HistoryPoint merged = a;
    merged.count = a.count + b.count;
    for (int s = 0; s < kSeriesCount; ++s) {
        if (!HasValue(b.mean[s]))
            continue;
        if (!HasValue(a.mean[s])) {
            merged.min[s] = b.min[s];
            merged.mean[s] = b.mean[s];
            merged.max[s] = b.max[s];
            continue;
        }
        merged.min[s] = std::min(a.min[s], b.min[s]);
        merged.max[s] = std::max(a.max[s], b.max[s]);
        // Weighted by each point's sample count: a mean of 20 over 3 samples and a mean of 30 over
        // 1 sample give (60 + 30) / 4 = 22.5.
        merged.mean[s] = (a.mean[s] * a.count + b.mean[s] * b.count) / merged.count;
    }
    merged.stateCode = b.stateCode;
    merged.level = std::max(a.level, b.level);
    merged.shutdownPending = a.shutdownPending || b.shutdownPending;
    return merged;
}

QByteArray EncodeHour(qint64 hourStartMsecs, const std::vector<HistoryPoint>& minutes)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, which DecodeHour reads back with qFromBigEndian.
    out << kChunkVersion << quint8(minutes.size());
    for (const HistoryPoint& m : minutes)
        out << quint8((m.msecs - hourStartMsecs) / kMinuteMsecs);
    for (const HistoryPoint& m : minutes)
        out << quint8(std::min(m.count, 255));
    for (const HistoryPoint& m : minutes)
        out << quint8(m.level) << quint8(m.shutdownPending) << qint16(m.stateCode);
    auto column = [&](auto field) {
        quint16 previous = 0;
        for (const HistoryPoint& m : minutes) {
            // Differences use unsigned 16-bit wraparound: 250, 252, 249 are written as 250, 2 and
            // 65533, and decoding adds them back modulo 65536.
            const quint16 value = quint16(ToStored(field(m)));
            out << quint16(value - previous);
            previous = value;
        }
    };
    for (int s = 0; s < kSeriesCount; ++s) {
        column([s](const HistoryPoint& m) { return m.min[s]; });
        column([s](const HistoryPoint& m) { return m.mean[s]; });
        column([s](const HistoryPoint& m) { return m.max[s]; });
    }
    return qCompress(raw, 9);
}

std::optional<std::vector<HistoryPoint>> DecodeHour(qint64 hourStartMsecs, const QByteArray& chunk)
{
    // Read straight from the bytes: a year is 8760 chunks, and this runs for each.
    const QByteArray raw = qUncompress(chunk);
    const auto* bytes = reinterpret_cast<const uchar*>(raw.constData());
    const qsizetype size = raw.size();
    // qUncompress yields an empty array on bad input, which fails the size test; an hour holds at
    // most 60 minutes.
    if (size < 2 || bytes[0] != kChunkVersion || bytes[1] > 60)
        return std::nullopt;
    const int count = bytes[1];
    // Offsets, counts, then level, pending and state (4 bytes) per minute, then the columns.
    const qsizetype expected = 2 + qsizetype(count) * (1 + 1 + 4 + kSeriesCount * 3 * 2);
    // Any extra or missing byte rejects the chunk, so the reads below never run past the end of
    // the data.
    if (size != expected)
        return std::nullopt;
    std::vector<HistoryPoint> minutes(count);
    const uchar* at = bytes + 2;
    for (HistoryPoint& m : minutes)
        m.msecs = hourStartMsecs + *at++ * kMinuteMsecs;
    for (HistoryPoint& m : minutes)
        m.count = *at++;
    for (HistoryPoint& m : minutes) {
        m.level = at[0];
        m.shutdownPending = at[1] != 0;
        m.stateCode = qFromBigEndian<qint16>(at + 2);
        at += 4;
    }
    for (int s = 0; s < kSeriesCount; ++s)
        for (auto field : {&HistoryPoint::min, &HistoryPoint::mean, &HistoryPoint::max}) {
            quint16 previous = 0;
            for (HistoryPoint& m : minutes) {
                // The running sum restores each value from its difference; a stored -32768 becomes
                // kNoValue through FromStored.
                previous = quint16(previous + qFromBigEndian<quint16>(at));
                at += 2;
                (m.*field)[s] = FromStored(qint16(previous));
            }
        }
    return minutes;
}

} // namespace koldan::history
