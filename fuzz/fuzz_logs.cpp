// A log file as anyone may have left it: the fuzzer writes the whole file, then the program
// appends a record to it and trims its oldest quarter. Beyond "no crash": the append keeps
// every earlier line (byte for byte when it adds in place) and ends the file with the record
// line and CR LF; the trim leaves exactly the file's last lines, as many as its arithmetic
// says.
#include "logs/LogFile.h"
#include "logs/LogRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace koldan;

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Lines as a text editor shows them: each ends at CR LF, a lone CR or a lone LF; a last
// line without an end counts too.
QByteArrayList Lines(const QByteArray& content)
{
    QByteArrayList lines;
    QByteArray line;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n') {
            lines << std::exchange(line, {});
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QByteArray Joined(const QByteArrayList& lines)
{
    QByteArray content;
    for (const QByteArray& line : lines)
        content += line + "\r\n";
    return content;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// A record with the input's first bytes as its texts and its last eight as its time.
LogRecord RecordFrom(const QByteArray& input)
{
    LogRecord record;
    record.timestamp = 46000.5;
    if (input.size() >= 8)
        std::memcpy(&record.timestamp, input.constData() + input.size() - 8, 8);
    record.cpuSpeed = 3600;
    record.cpuLoad = static_cast<int>(input.size());
    record.displayLine1 = QString::fromLatin1(input.first(std::min<qsizetype>(input.size(), 20)));
    record.displayLine2 = QString::fromUtf8(input.first(std::min<qsizetype>(input.size(), 40)));
    record.warningHandling = QStringLiteral("Alarm");
    record.stateText = QStringLiteral("Normal");
    for (LogSensor& sensor : record.sensors)
        sensor.name = record.displayLine1;
    return record;
}

QString gPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A private folder, removed at exit: the fuzzer never touches the user's logs.
    static char folder[] = "/tmp/koldan-fuzz-logs-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    static QCoreApplication app(*argc, *argv);
    gPath = QString::fromLocal8Bit(folder) + QStringLiteral("/Operatation.log");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const LogRecord record = RecordFrom(input);
    QByteArray recordLine = FormatLogRecord(record); // in the locale the log file uses
    Check(recordLine.endsWith("\r\n"), "a record line without CR LF");
    recordLine.chop(2);
    Check(!recordLine.contains('\r') && !recordLine.contains('\n'),
          "a record that is more than one line");

    // An empty input stands for no file: the log starts with its header.
    QByteArrayList before;
    QFile::remove(gPath);
    if (input.isEmpty()) {
        QByteArray header = FormatLogHeader();
        header.chop(2);
        before << header << " ";
    } else {
        QFile file(gPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            std::abort();
    }

    LogFile log(gPath);
    try {
        log.AppendRecord(record);
    } catch (const LogFileError&) {
        std::abort(); // the private folder is always writable
    }
    const QByteArray appended = ReadAll(gPath);
    // A file that starts and ends as the program writes one gets the record added in place,
    // its earlier bytes untouched; any other is rewritten line by line with CR LF.
    const QByteArray end = recordLine + "\r\n";
    Check(appended == Joined(before.isEmpty() ? Lines(input) : before) + end ||
              (!input.isEmpty() && appended == input + end),
          "the append changed an earlier line or did not end with the record");

    log.TrimOldest(25);
    const QByteArrayList lines = Lines(appended);
    const auto n = static_cast<int>(lines.size()) - 3;
    QByteArray expected = appended;
    if (n >= 2) {
        const int kept = n / 100 * 75;
        expected = Joined(lines.sliced(lines.size() - (kept + 3)));
    }
    Check(ReadAll(gPath) == expected, "the trim kept other lines than its last kept + 3");
    return 0;
}
