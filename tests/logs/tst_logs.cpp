// The log files themselves: the line format to the byte, trimming, sizes, and that no
// failure or kill loses what was already written.
#include "common/DiskRoom.h"
#include "logs/LogFile.h"
#include "logs/LogTestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace koldan;

// Drives LogFile and the free formatting functions through Qt Test slots, each working in its own
// QTemporaryDir. The results are compared with a fixture file, with FormatLogHeader and
// FormatLogRecord output, or with inode numbers read through stat. FixtureRecord supplies one
// fully filled record that most cases reuse, and Days turns a date and time into the day-count
// double that LogRecord.timestamp holds. initTestCase makes the C locale the default once, so
// formatting that falls back to the default locale gives the same bytes on every machine. QLocale
// is declared as a metatype so data rows can carry explicit locales.
Q_DECLARE_METATYPE(QLocale)

namespace {

// "line 0" ... "line n-1", each ended by CR LF.
QByteArray NumberedLines(int count)
{
    QByteArray content;
    for (int i = 0; i < count; ++i)
        content += "line " + QByteArray::number(i) + "\r\n";
    return content;
}

// Whole days since 30 Dec 1899 plus the elapsed fraction of the day: 1 Mar 2004 is 38047 days on,
// and 14:00:05 is 50405000 ms, so the value is about 38047.5834.
double Days(QDate date, QTime time)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date)) +
           time.msecsSinceStartOfDay() / 86400000.0;
}

// The third sensor's name holds a non-ASCII letter and the last two sensors share identical
// values, so the byte-for-byte fixture comparison covers both text encoding and repeated rows.
LogRecord FixtureRecord()
{
    LogRecord record;
    record.timestamp = Days({2004, 3, 1}, {14, 0, 5});
    record.cpuSpeed = 2400;
    record.cpuLoad = 7;
    record.rearFan = 1650;
    record.frontFan = 1720;
    record.displayLine1 = "Koldan";
    record.displayLine2 = "Cool 2400";
    record.displayInterval = 5000;
    record.warningHandling = "Alarm sound";
    record.bootTemperature = -33;
    record.heaterEffect = 100;
    record.operationHours = 1234;
    record.sensors = {{{1, "Evaporator", -40, false, -10, 0, 0},
                       {2, "Ambient", 24, true, 5, 0, 0},
                       {3, QString::fromUtf8("Kühler"), 31, true, 45, 60, 1},
                       {4, "N/A", -99, false, 5, 0, 0},
                       {5, "N/A", -99, false, 5, 0, 0}}};
    record.stateText = "Normal";
    return record;
}

// Yields 0 when stat fails; the tests compare inodes to tell a file extended in place from one
// replaced by a new file.
ino_t Inode(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// Each private slot is one test; a slot whose name ends in _data supplies the rows that Qt Test
// runs the slot of the same name once for.
class TestLogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void firstRecordStartsTheFileWithTheHeader()
    {
        QTemporaryDir dir;
        LogFile log(dir.filePath("Operatation.log"));
        QCOMPARE(log.SizeInKB(), 0);
        log.AppendRecord(FixtureRecord());
        QCOMPARE(ReadAll(log.FileName()), ReadAll(QFINDTESTDATA("fixtures/first-record.log")));

        // Once the header is gone (trimmed away), records follow without a new one.
        WriteAll(log.FileName(), "old\r\n");
        // The earlier write dropped the header, so this append must add only the record after the
        // old line, leaving exactly two CR LF pairs.
        log.AppendRecord(FixtureRecord());
        const QByteArray content = ReadAll(log.FileName());
        QVERIFY(content.startsWith("old\r\n1 Mar 2004 14:00:05\t2400\t"));
        QCOMPARE(content.count("\r\n"), 2);
    }

    void textsCannotShiftColumns()
    {
        LogRecord record = FixtureRecord();
        record.sensors[2].name = "Pu\tmp";
        record.displayLine1 = "a\r\nb";
        record.stateText = "Fault\n";
        const QByteArray line = FormatLogRecord(record);
        QVERIFY(line.endsWith("\t\r\n"));
        // 38 tabs make 39 columns. The tab, CR and LF inside the texts must each become a space:
        // "a\r\nb" turns into "a  b" with two spaces, and the only CR LF left is the one ending
        // the line.
        QCOMPARE(line.count('\t'), 38);
        QCOMPARE(line.count('\r'), 1);
        QCOMPARE(line.count('\n'), 1);
        const QList<QByteArray> columns = line.split('\t');
        QCOMPARE(columns[5], QByteArray("a  b"));
        // Column 22 holds the third sensor's name.
        QCOMPARE(columns[22], QByteArray("Pu mp"));
        QCOMPARE(columns[37], QByteArray("Fault "));
    }

    void timestampColumn_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        const QLocale c = QLocale::c();
        QTest::newRow("afternoon") << c << QTime(14, 0, 5) << "1 Mar 2004 14:00:05";
        QTest::newRow("midnight: date only") << c << QTime(0, 0) << "1 Mar 2004";
        QTest::newRow("a second past midnight") << c << QTime(0, 0, 1) << "1 Mar 2004 00:00:01";
        QTest::newRow("US") << QLocale("en_US") << QTime(14, 0, 5) << "3/1/04 2:00:05 PM";
        QTest::newRow("German") << QLocale("de_DE") << QTime(9, 5, 7) << "01.03.04 09:05:07";
    }
    void timestampColumn()
    {
        QFETCH(QLocale, locale);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        // The timestamp is checked alone and again as the first tab-separated column of a whole
        // record, where it must be the same text in Latin-1.
        QCOMPARE(FormatLogTimestamp(Days({2004, 3, 1}, time), locale), expected);
        LogRecord record = FixtureRecord();
        record.timestamp = Days({2004, 3, 1}, time);
        QCOMPARE(FormatLogRecord(record, locale).split('\t').first(), expected.toLatin1());
    }

    // A time that is no moment (never from the clock) leaves the column empty.
    void timestampOutOfAnyCalendar()
    {
        // NaN, both infinities, a value far beyond any date and a large negative day count all
        // have to give an empty string rather than some clamped date.
        for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e12})
            QCOMPARE(FormatLogTimestamp(value, QLocale::c()), QString());
    }

    void trimOldest_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("kept");
        // 1003 lines at 25 percent keeps 753, so 250 lines go: a quarter of 1003 rounded down.
        QTest::newRow("1003 lines") << 1003 << 25 << 753;
        QTest::newRow("104 lines") << 104 << 25 << 78;
        QTest::newRow("150 lines") << 150 << 25 << 78;
        QTest::newRow("50 lines") << 50 << 25 << 3;
        QTest::newRow("5 lines") << 5 << 25 << 3;
        QTest::newRow("4 lines: untouched") << 4 << 25 << 4;
        QTest::newRow("0 percent: untouched") << 1003 << 0 << 1003;
    }
    void trimOldest()
    {
        QFETCH(int, lines);
        QFETCH(int, percent);
        QFETCH(int, kept);
        QTemporaryDir dir;
        LogFile log(dir.filePath("Error.log"));
        WriteAll(log.FileName(), NumberedLines(lines));
        log.TrimOldest(percent);
        QByteArray expected;
        // The expected content is the last kept lines of the original in order, so trimming may
        // only drop whole lines from the start and must leave the survivors byte for byte.
        for (int i = lines - kept; i < lines; ++i)
            expected += "line " + QByteArray::number(i) + "\r\n";
        QCOMPARE(ReadAll(log.FileName()), expected);
    }

    void trimOfAMissingFileFails()
    {
        QTemporaryDir dir;
        LogFile log(dir.filePath("Error.log"));
        // The failed trim must throw and must not create the file as a side effect.
        QVERIFY_THROWS_EXCEPTION(LogFileError, log.TrimOldest(25));
        QVERIFY(!QFile::exists(log.FileName()));
    }

    void sizeInThousandsOfBytes()
    {
        QTemporaryDir dir;
        LogFile log(dir.filePath("Operatation.log"));
        // Sizes count whole thousands of bytes rounded down, not 1024-byte units: 5000999 bytes
        // read as 5000, 1000 as 1 and 999 as 0.
        for (auto [bytes, kb] : {std::pair{5000999, 5000}, {1000, 1}, {999, 0}}) {
            QFile file(log.FileName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Opening for writing truncates and resize then extends the file, so only its length
            // matters to SizeInKB.
            QVERIFY(file.resize(bytes));
            file.close();
            QCOMPARE(log.SizeInKB(), kb);
        }
    }

    void refusedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        LogFile log(dir.filePath("Operatation.log"));
        for (int i = 0; i < 3; ++i)
            log.AppendRecord(FixtureRecord());
        const QByteArray before = ReadAll(log.FileName());
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        {
            const DiskRoom full(64);
            // With the limit in force, both append and trim must throw. Afterwards the file bytes
            // and the directory listing must equal what they were, so neither failure may leave a
            // partial or temporary file behind.
            QVERIFY_THROWS_EXCEPTION(LogFileError, log.AppendRecord(FixtureRecord()));
            QVERIFY_THROWS_EXCEPTION(LogFileError, log.TrimOldest(25));
        }
        QCOMPARE(ReadAll(log.FileName()), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore); // no leftovers

        // Room for part of the record only: the part written is taken back.
        {
            // The limit sits 20 bytes past the current size, less than one record, so the append
            // gets part way and must then cut the file back to its old length.
            const DiskRoom almostFull(static_cast<rlim_t>(before.size()) + 20);
            QVERIFY_THROWS_EXCEPTION(LogFileError, log.AppendRecord(FixtureRecord()));
        }
        QCOMPARE(ReadAll(log.FileName()), before);
    }

    // Records added to a file this program started go to its end with one write each: the
    // file is the header rows and every record, byte for byte, and stays the same file.
    void appendedRecordsAreTheRecordsWritten()
    {
        QTemporaryDir dir;
        LogFile log(dir.filePath("Error.log"));
        // A new file starts with the header and then a line holding a single space, both ended by
        // CR LF.
        QByteArray expected = FormatLogHeader() + " \r\n";
        LogRecord record = FixtureRecord();
        log.AppendRecord(record);
        expected += FormatLogRecord(record);
        // The inode is read after the first append creates the file; the 999 appends that follow
        // must keep it, proving they extend the file rather than replace it.
        const auto inode = Inode(log.FileName());
        for (int i = 1; i < 1000; ++i) {
            record.cpuSpeed = i;
            // One second expressed as a fraction of a day, so every line gets a distinct
            // timestamp.
            record.timestamp += 1.0 / 86400;
            log.AppendRecord(record);
            expected += FormatLogRecord(record);
        }
        QCOMPARE(ReadAll(log.FileName()), expected);
        QCOMPARE(Inode(log.FileName()), inode);
    }

    // A file that does not begin as this program begins one, or does not end with a whole
    // line, is rewritten whole with the record added, as before.
    void unexpectedFileIsRewritten_data()
    {
        const QByteArray header = FormatLogHeader() + " \r\n";
        QByteArray damaged = header;
        // Changing one byte makes the start differ from what a new file begins with.
        damaged[3] = 'X';
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("kept"); // what precedes the new record afterwards
        QTest::newRow("damaged header") << damaged + "old\r\n" << damaged + "old\r\n";
        QTest::newRow("blank line missing") << FormatLogHeader() + "old\r\n"
                                            << FormatLogHeader() + "old\r\n";
        // An unended last line gains CR LF before the record; a lone LF is turned into CR LF, and
        // the header cut to 40 bytes likewise gets its line ended.
        QTest::newRow("last line unended") << header + "old" << header + "old\r\n";
        QTest::newRow("lone line feeds") << header + "old\n" << header + "old\r\n";
        QTest::newRow("header only, cut") << header.left(40) << header.left(40) + "\r\n";
    }
    void unexpectedFileIsRewritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, kept);
        QTemporaryDir dir;
        LogFile log(dir.filePath("Error.log"));
        WriteAll(log.FileName(), content);
        const auto inode = Inode(log.FileName());
        log.AppendRecord(FixtureRecord());
        QCOMPARE(ReadAll(log.FileName()), kept + FormatLogRecord(FixtureRecord()));
        QVERIFY(Inode(log.FileName()) != inode); // replaced by the rewrite
    }

    void killedWriterLosesNoReportedRecord()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Operatation.log");
        QProcess child;
        child.start(KOLDAN_APPEND_CHILD, {path, "1000000"}); // appends are quick
        QVERIFY(child.waitForStarted());
        QByteArray reports;
        // Output is accumulated across retries for up to 60 seconds until at least 150 reports
        // have arrived, so the kill lands in the middle of the run.
        QTRY_VERIFY_WITH_TIMEOUT((reports += child.readAllStandardOutput()).count('\n') >= 150,
                                 60000);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        reports += child.readAllStandardOutput();
        const int reported = static_cast<int>(reports.count('\n'));
        QVERIFY2(reported < 1000000, "the writer finished before it could be killed");

        // Whole lines only, and every record reported written is there, in order.
        const QByteArray content = ReadAll(path);
        QVERIFY(content.endsWith("\r\n"));
        // Splitting on LF leaves an empty element after the final CR LF, which is dropped; each
        // remaining line still ends in CR.
        QList<QByteArray> lines = content.split('\n');
        lines.removeLast();
        // The file may hold more records than were reported, because a write can finish before its
        // report is read, but it may never hold fewer.
        QVERIFY(lines.size() >= 2 + reported);
        // The split removes the header's final LF, hence chopped(1); the next line is the lone
        // space with its CR.
        QCOMPARE(lines[0], FormatLogHeader().chopped(1));
        QCOMPARE(lines[1], QByteArray(" \r"));
        for (int i = 0; i < lines.size() - 2; ++i) {
            const QList<QByteArray> columns = lines[2 + i].split('\t');
            QCOMPARE(columns.size(), 39);
            // Column 1 must count up from 0 and column 5 must read "record i", so any gap or
            // reordering fails here; requiring all 39 columns on every line rules out a torn last
            // record.
            QCOMPARE(columns[1], QByteArray::number(i));
            QCOMPARE(columns[5], "record " + QByteArray::number(i));
        }
    }
};

// Runs the tests without a GUI application; the moc include provides the Q_OBJECT code for a class
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
