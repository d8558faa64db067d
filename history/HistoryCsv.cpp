/*
 * Turns history points into CSV text and streams a time range of the history file into a target
 * file. ExportHistoryCsv opens a read-only connection of its own, starts a buffer with the header,
 * and lets ReadRange hand it points one by one. Each point becomes a row through CsvRow, and the
 * buffer is written out whenever it reaches the block size. The output goes through a QSaveFile,
 * so the target is replaced only by commit; a cancel or any failure calls cancelWriting instead.
 */
#include "history/HistoryCsv.h"

#include "history/HistoryQueries.h"
#include "history/SeriesText.h"
#include "status/StatusSnapshot.h"

#include <QDateTime>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace koldan::history {

namespace {

// Rows are handed to the file in blocks of about this size.
constexpr qsizetype kWriteBlock = 64 * 1024;

// Quotes only when a comma, quote or newline appears, doubling any inner quote; for example a"b
// becomes "a""b", while abc passes unchanged.
QString Quoted(const QString& field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')))
        return field;
    return QLatin1Char('"') + QString(field).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Converting to a fixed offset makes the ISO text carry the local offset (such as +01:00) instead
// of bare local time.
QString IsoLocalTime(qint64 msecs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

// Column order here must match CsvRow: Time, one "name (unit)" per layout series in layout order,
// then State and Level.
QByteArray CsvHeader(const CsvLayout& layout)
{
    QStringList header{QStringLiteral("Time")};
    for (int s : layout.series)
        header << Quoted(
            QStringLiteral("%1 (%2)").arg(SeriesName(s, layout.names), UnitOf(s, layout.celsius)));
    header << QStringLiteral("State") << QStringLiteral("Level");
    return header.join(QLatin1Char(',')).toUtf8() + '\n';
}

QByteArray CsvRow(const HistoryPoint& point, const CsvLayout& layout)
{
    // A minute contributes its mean; a single sample's mean is its own value, since PointOf copies
    // values into min, mean and max alike.
    QStringList row{IsoLocalTime(point.msecs)};
    for (int s : layout.series)
        row << Formatted(s, point.mean[s], layout.celsius);
    row << QString::number(point.stateCode) << LevelName(StatusLevel(point.level));
    return row.join(QLatin1Char(',')).toUtf8() + '\n';
}

ExportResult ExportHistoryCsv(const QString& storePath, qint64 fromMsecs, qint64 toMsecs,
                              const CsvLayout& layout, const QString& target,
                              const std::atomic<bool>& cancel,
                              const std::function<void(int)>& progress)
{
    ExportResult result;
    HistoryReadConnection connection(storePath);
    if (!connection.Db()) {
        result.error = connection.Error();
        return result;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    // The header opens the first block, so it reaches the file with the first flush or the final
    // write.
    QByteArray block = CsvHeader(layout);
    bool writeFailed = false;
    int doneShown = -1;
    // The span is at least 1 ms, so an empty range (from equal to to) does not divide by zero.
    const double span = double(std::max<qint64>(toMsecs - fromMsecs, 1));
    const bool whole = ReadRange(connection.Db(), fromMsecs, toMsecs, [&](const HistoryPoint& p) {
        block += CsvRow(p, layout);
        ++result.rows;
        if (block.size() >= kWriteBlock) {
            if (file.write(block) != block.size()) {
                writeFailed = true;
                return false;
            }
            block.clear();
            // Clamped because a minute starting before from can still be visited. For example,
            // from 0, to 1,000,000 and a point at 250,000 give 250.
            const int done = int(std::clamp(double(p.msecs - fromMsecs) / span, 0.0, 1.0) * 1000);
            // A new value is reported only when it differs from the last one reported.
            if (progress && done != doneShown)
                progress(doneShown = done);
        }
        // Returning false ends ReadRange, so a cancel is noticed after the current row.
        return !cancel.load(std::memory_order_relaxed);
    });
    // Checked first because a cancel also makes ReadRange return false, and that must not count as
    // a failure.
    if (cancel.load()) {
        file.cancelWriting();
        result.outcome = ExportOutcome::Cancelled;
        return result;
    }
    // The last partial block is written here, before the commit.
    if (writeFailed || !whole || file.write(block) != block.size() || !file.commit()) {
        // The file's own message is used when the file reported an error; otherwise the reading is
        // to blame.
        result.error = writeFailed || file.error() != QFileDevice::NoError
                           ? file.errorString()
                           : QStringLiteral("the history could not be read");
        file.cancelWriting();
        return result;
    }
    // The final 1000 is sent only after a successful commit.
    if (progress)
        progress(1000);
    result.outcome = ExportOutcome::Written;
    return result;
}

} // namespace koldan::history
