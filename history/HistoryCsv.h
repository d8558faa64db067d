// The history of a range as CSV: ISO 8601 local times with their offset, one column per
// series, a header naming the sensors and units. Minutes give their means; gaps have no rows.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace koldan::history {

class HistoryStore;

QByteArray HistoryCsv(const HistoryStore& store, qint64 fromMsecs, qint64 toMsecs, bool celsius);

} // namespace koldan::history
