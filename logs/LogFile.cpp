#include "logs/LogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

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

// Closes a descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads size bytes at offset; fewer when the file is shorter.
QByteArray ReadAt(int fd, qint64 offset, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<size_t>(size - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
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

bool LogFile::AppendInPlace(const QByteArray& line) const
{
    const QByteArray name = QFile::encodeName(path_);
    const Descriptor file{::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC)};
    if (file.fd < 0)
        return false; // missing, or not writable: the rewrite creates it or tells why
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Only a file that starts as this program starts one and ends with a whole line.
    const QByteArray head = FormatLogHeader() + QByteArrayLiteral(" ") + kLineEnd;
    const qint64 size = status.st_size;
    if (size < head.size() || ReadAt(file.fd, 0, head.size()) != head ||
        ReadAt(file.fd, size - kLineEnd.size(), kLineEnd.size()) != kLineEnd)
        return false;

    // One write: a kill leaves the record whole or absent. A write cut short (a full disk)
    // is taken back, so the file stays as it was.
    ssize_t written = -1;
    do {
        written = ::write(file.fd, line.constData(), static_cast<size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    if (written == line.size())
        return true;
    const QString reason = written < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                       : QStringLiteral("the disk is full");
    if (written > 0) [[maybe_unused]]
        const int taken = ::ftruncate(file.fd, static_cast<off_t>(size));
    Fail("Cannot write file", path_, reason);
}

void LogFile::AppendRecord(LogRecord record)
{
    const QByteArray formatted = FormatLogRecord(record);
    if (AppendInPlace(formatted))
        return;
    QByteArrayList lines;
    if (QFileInfo::exists(path_)) {
        lines = Load();
    } else {
        QByteArray header = FormatLogHeader();
        header.chop(kLineEnd.size());
        lines << header << QByteArrayLiteral(" ");
    }
    lines << formatted.chopped(kLineEnd.size());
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
