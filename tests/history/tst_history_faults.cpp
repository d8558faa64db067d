// The history under a hostile disk: only a file SQLite finds damaged is set aside (and never
// in an earlier one's place); a full disk, a read-only file or folder and tables of another
// shape leave the file as it was, are told once with the reason and the file, and recording
// resumes once the cause has gone.
#include "HistoryFixture.h"
#include "common/DiskRoom.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace koldan;
using namespace koldan::history;

namespace {

constexpr int kStored = 8;

QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

std::size_t SampleCount(const HistoryStore& store)
{
    std::size_t count = 0;
    store.Read(0, std::numeric_limits<qint64>::max(), [&](const HistoryPoint&) { ++count; });
    return count;
}

void Exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    QVERIFY2(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    sqlite3_close(db);
}

// Root writes any file: the read-only cases run as "nobody" (real and effective ids, so that
// permission checks see it too), and return to root afterwards through the saved id.
struct AsUnprivileged {
    explicit AsUnprivileged(const QString& folder)
    {
        if (::getuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        const QByteArray native = QFile::encodeName(folder);
        ::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 0711);
        if (::chown(native.constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (::chown(QFile::encodeName(folder + '/' + name).constData(), nobody->pw_uid,
                        nobody->pw_gid) != 0)
                return;
        dropped = ::setresgid(nobody->pw_gid, nobody->pw_gid, 0) == 0 &&
                  ::setresuid(nobody->pw_uid, nobody->pw_uid, 0) == 0;
    }
    ~AsUnprivileged()
    {
        if (dropped) {
            [[maybe_unused]] const int back = ::setresuid(0, 0, 0) + ::setresgid(0, 0, 0);
        }
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;
    bool Possible() const { return ::getuid() != 0 || dropped; }

    bool dropped = false;
};

StatusSnapshot Answer(qint64 msecs)
{
    StatusSnapshot snapshot;
    snapshot.stale = false;
    snapshot.lastAnswer = QDateTime::fromMSecsSinceEpoch(msecs);
    snapshot.sensors[0] = {1, "Evaporator", true, -405, -41, "Normal", StatusLevel::Normal};
    return snapshot;
}

} // namespace

class TestHistoryFaults : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // Each case: a history of kStored samples, the fault, a few answers recorded through it,
    // the cause taken away, and one more answer.
    void FaultsKeepTheFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk at start") << "full at start"
                                            << "";
        QTest::newRow("full disk while running") << "full while running"
                                                 << "";
        QTest::newRow("read-only file") << "read-only file"
                                        << "the file is read-only";
        QTest::newRow("read-only folder") << "read-only folder"
                                          << "is read-only";
        QTest::newRow("foreign schema") << "foreign schema"
                                        << "tables of another shape";
    }
    void FaultsKeepTheFile()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/History.sqlite";
        {
            HistoryStore store(path);
            for (int i = 0; i < kStored; ++i)
                QVERIFY(store.Append(MakeSample(kStart + i * kPoll)));
        }
        if (fault == "foreign schema") {
            Exec(path, "DROP TABLE samples; CREATE TABLE samples(t INTEGER PRIMARY KEY, other)");
            Exec(path, "INSERT INTO samples VALUES(1, 'theirs')");
        }
        const QByteArray before = Digest(path);
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files);

        HistoryLimits limits;
        limits.retryMsecs = 0;
        std::optional<HistoryStore> store;
        std::optional<HistoryRecorder> recorder;
        std::optional<QSignalSpy> told;
        const auto open = [&] {
            store.emplace(path, limits);
            recorder.emplace(*store);
            told.emplace(&*recorder, &HistoryRecorder::trouble);
        };
        qint64 t = kStart + kStored * kPoll;
        const auto recordSome = [&] {
            for (int i = 0; i < 3; ++i, t += kPoll)
                recorder->Record(Answer(t));
        };

        if (fault.startsWith("full")) {
            if (fault == "full while running")
                open();
            {
                const DiskRoom full(1);
                if (!store)
                    open();
                recordSome();
                QVERIFY(store->Fault());
            }
        } else if (fault == "foreign schema") {
            open();
            recordSome();
        } else {
            const QString locked = fault == "read-only file" ? path : folder;
            QVERIFY(QFile::setPermissions(locked, fault == "read-only file"
                                                      ? QFile::ReadOwner | QFile::ReadGroup
                                                      : QFile::ReadOwner | QFile::ExeOwner));
            {
                const AsUnprivileged user(folder);
                if (!user.Possible())
                    QSKIP("running as root with no user \"nobody\" to drop to");
                open();
                recordSome();
                QVERIFY(!store->IsOpen());
                QCOMPARE(told->size(), 1);
                QVERIFY(!store->Fault()->isEmpty());
                // The cause gone, the next answer is written.
                QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner));
                QCOMPARE(Digest(path), before);
                recorder->Record(Answer(t));
                QVERIFY2(store->IsOpen(), qPrintable(store->LastError()));
            }
        }

        // One notice with the file and the reason; the file as it was, nothing set aside.
        QVERIFY(told->size() >= 1);
        const QString notice = told->at(0).at(0).toString();
        QVERIFY2(notice.startsWith("History cannot be written to " + path + ": "),
                 qPrintable(notice));
        QVERIFY2(notice.contains(reason), qPrintable(notice));
        QCOMPARE(store->TakeSetAsideNotice(), std::nullopt);
        if (fault == "foreign schema") {
            QCOMPARE(told->size(), 1);
            store.reset();
            QCOMPARE(Digest(path), before);
            QCOMPARE(QDir(folder).entryList(QDir::Files), filesBefore);
            return;
        }
        if (fault.startsWith("full")) {
            QCOMPARE(told->size(), 1);
            recorder->Record(Answer(t));
        }
        // Recording resumed: the earlier samples are there with the new one, and that is told.
        QVERIFY2(!store->Fault(), qPrintable(store->Fault().value_or(QString())));
        QCOMPARE(SampleCount(*store), std::size_t(kStored + 1));
        QCOMPARE(told->size(), 2);
        QVERIFY(told->at(1).at(0).toString().startsWith("History is written again"));
        QVERIFY(QDir(folder).entryList({"*.broken*"}, QDir::Files).isEmpty());
    }

    // A page that turns out damaged while a sample is appended: the transaction ends on its
    // own connection, the file is set aside, a new history begins.
    void DamagedPageDuringAppend()
    {
        const QString folder = dir_.filePath("damaged-page");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/History.sqlite";
        {
            HistoryStore store(path);
            std::vector<HistorySample> samples;
            for (int i = 0; i < 4000; ++i)
                samples.push_back(MakeSample(kStart + i * kPoll));
            QVERIFY(store.Append(samples));
        }
        HistoryStore store(path);
        QVERIFY(store.IsOpen());
        // Another connection writes: the store's cache no longer counts, its next transaction
        // reads the samples' pages from the file.
        Exec(path, "INSERT INTO gaps VALUES(1, 2)");
        int root = 0;
        {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'samples'", -1,
                               &statement, nullptr);
            QVERIFY(sqlite3_step(statement) == SQLITE_ROW);
            root = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
            sqlite3_close(db);
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(qint64(root - 1) * 4096));
            file.write(QByteArray(4096, '\xA5'));
        }
        HistoryRecorder recorder(store);
        QSignalSpy told(&recorder, &HistoryRecorder::trouble);
        recorder.Record(Answer(kStart + 4000 * kPoll));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0][0].toString().startsWith("History file was damaged; set aside as " + path +
                                                  ".broken-"),
                 qPrintable(told[0][0].toString()));
        QVERIFY(store.IsOpen());
        recorder.Record(Answer(kStart + 4001 * kPoll));
        QCOMPARE(SampleCount(store), std::size_t(1));
        QCOMPARE(told.size(), 1);
    }

    // Set-asides never replace one another; only the oldest beyond a few go.
    void SetAsidesAreKept()
    {
        const QString folder = dir_.filePath("set-aside");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/History.sqlite";
        const QStringList earlier = {
            "History.sqlite.broken", "History.sqlite.broken-20250101-000000",
            "History.sqlite.broken-20250102-000000", "History.sqlite.broken-20250103-000000"};
        for (const QString& name : earlier) {
            QFile file(folder + '/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        for (int round = 0; round < 2; ++round) {
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray("not a history, round ").repeated(300) + char('0' + round));
            }
            QFile::remove(path + "-wal");
            QFile::remove(path + "-shm");
            HistoryStore store(path);
            QVERIFY(store.IsOpen());
            const auto setAside = store.TakeSetAsideNotice();
            QVERIFY(setAside);
            QVERIFY(QFile::exists(*setAside));
        }
        const QStringList left = QDir(folder).entryList({"*.broken*"}, QDir::Files, QDir::Name);
        // Three time-stamped ones are kept: the two new and the newest earlier one; the old
        // name is not one of them and stays.
        QCOMPARE(left.size(), 4);
        QVERIFY(left.contains("History.sqlite.broken"));
        QVERIFY(left.contains("History.sqlite.broken-20250103-000000"));
        QVERIFY(!left.contains("History.sqlite.broken-20250101-000000"));
    }
};

QTEST_GUILESS_MAIN(TestHistoryFaults)
#include "tst_history_faults.moc"
