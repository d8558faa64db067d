// A child writing samples is killed with SIGKILL at any moment: every sample it reported as
// stored is there afterwards, and the file passes SQLite's integrity check.
#include "HistoryFixture.h"
#include "history/HistoryStore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>

using namespace koldan::history;

namespace {

QString IntegrityCheck(const QString& path)
{
    // If the statement cannot be prepared or returns no row, the result stays "cannot open".
    sqlite3* db = nullptr;
    QString result = "cannot open";
    if (sqlite3_open_v2(path.toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

} // namespace

class TestHistoryCrash : public QObject {
    Q_OBJECT

private slots:
    void KilledWhileWritingLosesNothingCommitted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("History.sqlite");
        // Seeding from the global generator kills the child at different points on each run.
        QRandomGenerator random(QRandomGenerator::global()->generate());
        QList<qint64> reported;
        for (int round = 0; round < 4; ++round) {
            QProcess child;
            // Each round restarts the child's clock at the last reported sample. The child adds
            // kPoll before its first append, so times never repeat.
            const qint64 after = reported.isEmpty() ? 0 : reported.last() - kStart;
            child.start(KOLDAN_APPEND_CHILD, {path, QString::number(after)});
            QVERIFY(child.waitForStarted());
            // A few hundred samples, across several roll-ups, then a kill mid-write.
            const int wanted = 150 + int(random.bounded(250));
            int lines = 0;
            QByteArray pending;
            while (lines < wanted) {
                QVERIFY2(child.waitForReadyRead(10'000), "the child stopped writing");
                pending += child.readAllStandardOutput();
                lines = int(pending.count('\n'));
            }
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10'000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            pending += child.readAllStandardOutput();
            for (const QByteArray& line : pending.split('\n'))
                if (!line.isEmpty())
                    reported << line.toLongLong();

            QCOMPARE(IntegrityCheck(path), QString("ok"));
            HistoryLimits limits;
            limits.fullResolutionMsecs = 5 * 60'000;
            HistoryStore store(path, limits);
            QVERIFY(store.IsOpen());
            QCOMPARE(store.TakeSetAsideNotice(), std::nullopt);
            // Each reported sample is there, as itself or inside its minute.
            std::vector<HistoryPoint> points;
            // The read stops at the last reported time, so a sample committed after it but never
            // printed is not counted.
            store.Read(kStart, reported.last(),
                       [&](const HistoryPoint& p) { points.push_back(p); });
            int stored = 0;
            for (const HistoryPoint& p : points)
                stored += p.count;
            // The check is ">=" because committed samples whose lines were never printed add to
            // the stored count.
            QVERIFY2(stored >= reported.size(),
                     qPrintable(QStringLiteral("%1 of %2").arg(stored).arg(reported.size())));
            // The newest reported sample must come back as its own point, not folded into a
            // minute.
            QCOMPARE(points.back().msecs, reported.last());
        }
    }
};

QTEST_GUILESS_MAIN(TestHistoryCrash)
#include "tst_history_crash.moc"
