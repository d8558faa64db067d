#include "history/HistoryCsv.h"

#include "history/HistoryStore.h"
#include "history/SeriesText.h"
#include "status/StatusSnapshot.h"

#include <QDateTime>
#include <QStringList>

namespace koldan::history {

namespace {

QString Quoted(const QString& field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')))
        return field;
    return QLatin1Char('"') + QString(field).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString IsoLocalTime(qint64 msecs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

QByteArray HistoryCsv(const HistoryStore& store, qint64 fromMsecs, qint64 toMsecs, bool celsius)
{
    const auto names = store.SensorNamesAt(toMsecs);
    QStringList header{QStringLiteral("Time")};
    for (int s = 0; s < kSeriesCount; ++s)
        header << Quoted(QStringLiteral("%1 (%2)").arg(SeriesName(s, names), UnitOf(s, celsius)));
    header << QStringLiteral("State") << QStringLiteral("Level");
    QByteArray csv = header.join(QLatin1Char(',')).toUtf8() + '\n';
    store.Read(fromMsecs, toMsecs, [&](const HistoryPoint& point) {
        QStringList row{IsoLocalTime(point.msecs)};
        for (int s = 0; s < kSeriesCount; ++s)
            row << Formatted(s, point.mean[s], celsius);
        row << QString::number(point.stateCode) << LevelName(StatusLevel(point.level));
        csv += row.join(QLatin1Char(',')).toUtf8() + '\n';
    });
    return csv;
}

} // namespace koldan::history
