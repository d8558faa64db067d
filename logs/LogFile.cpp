#include "logs/LogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <limits>

namespace koldan {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

[[noreturn]] void Fail(const char* what, const QString& path, const QString& reason)
{
    throw LogFileError(
        QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), path, reason).toStdString());
}

// Lines end at CR LF, a lone LF or a lone CR; whatever ends the last one, it is saved
// with CR LF.
QByteArrayList SplitLines(const QByteArray& content)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << content.mid(start, i - start);
        if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < content.size())
        lines << content.mid(start);
    return lines;
}

} // namespace

LogFile::LogFile(QString path) : path_(std::move(path)) {}

QByteArrayList LogFile::Load() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        Fail("Cannot open file", path_, file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail("Cannot read file", path_, file.errorString());
    return SplitLines(content);
}

void LogFile::Save(const QByteArrayList& lines) const
{
    QByteArray content;
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + kLineEnd.size();
    content.reserve(size);
    for (const QByteArray& line : lines) {
        content += line;
        content += kLineEnd;
    }

    // Unbuffered: a buffered write that the disk cuts short would still be committed,
    // whole-looking, as a truncated file. Without a commit the temporary file is dropped.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail("Cannot create file", path_, file.errorString());
    if (file.write(content) != content.size())
        Fail("Cannot write file", path_, file.errorString());
    if (!file.commit())
        Fail("Cannot write file", path_, file.errorString());
}

void LogFile::AppendRecord(LogRecord record)
{
    QByteArrayList lines;
    if (QFileInfo::exists(path_)) {
        lines = Load();
    } else {
        QByteArray header = FormatLogHeader();
        header.chop(kLineEnd.size());
        lines << header << QByteArrayLiteral(" ");
    }
    QByteArray line = FormatLogRecord(record);
    line.chop(kLineEnd.size());
    lines << line;
    Save(lines);
}

LogFile::ViewResult LogFile::ViewLog(QObject* context,
                                     std::function<void(const QString& why)> failed) const
{
    if (!QFileInfo::exists(path_))
        return ViewResult::Missing;
    // xdg-open is run rather than handed over blindly: only its exit status tells that it
    // found no viewer. It may last as long as the viewer it starts.
    auto* opener = new QProcess(context);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path_});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, failed](int exitCode, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         if (status != QProcess::NormalExit)
                             failed(QStringLiteral("xdg-open stopped"));
                         else if (exitCode == 3)
                             failed(QStringLiteral("no viewer is set up for it"));
                         else if (exitCode != 0)
                             failed(QStringLiteral("xdg-open ended with status %1").arg(exitCode));
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // the end is told by finished
                         opener->deleteLater();
                         failed(QStringLiteral("xdg-open is not installed"));
                     });
    opener->start();
    return ViewResult::Started;
}

int LogFile::SizeInKB() const
{
    const QFileInfo info(path_);
    if (!info.exists())
        return 0;
    const qint64 kb = info.size() / 1000;
    return static_cast<int>(std::min<qint64>(kb, std::numeric_limits<int>::max()));
}

void LogFile::TrimOldest(int percent)
{
    if (percent <= 0)
        return;
    QByteArrayList lines = Load();
    const auto n = static_cast<int>(lines.size()) - 3;
    if (n < 2)
        return;
    // The division comes first: a file of 104 lines keeps 75 records, not 75.75.
    const int kept = (n / 100) * (100 - std::min(percent, 100));
    lines.remove(0, n - kept);
    Save(lines);
}

void LogFile::Remove()
{
    QFile file(path_);
    if (!file.remove() && file.exists())
        Fail("Cannot delete file", path_, file.errorString());
}

} // namespace koldan
