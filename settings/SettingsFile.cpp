#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koldan::SettingsFile {

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder and every missing folder above it, as the settings library creates them.
QString MakeFolders(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return {};
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder) {
        const QString problem = MakeFolders(parent);
        if (!problem.isEmpty())
            return problem;
    }
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return SystemText(errno);
    return {};
}

// Writes what a save would write into a new file beside the target and throws it away.
QString ProbeNewFile(const QString& path, qint64 size)
{
    QByteArray name = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return SystemText(errno);
    QString problem;
    const QByteArray block(static_cast<qsizetype>(std::max<qint64>(size, 4096)), ' ');
    qsizetype done = 0;
    while (done < block.size() && problem.isEmpty()) {
        const ssize_t written =
            ::write(fd, block.constData() + done, static_cast<size_t>(block.size() - done));
        if (written < 0 && errno != EINTR)
            problem = SystemText(errno);
        else if (written == 0)
            problem = SystemText(ENOSPC);
        else if (written > 0)
            done += written;
    }
    if (problem.isEmpty() && ::fsync(fd) != 0)
        problem = SystemText(errno);
    ::close(fd);
    ::unlink(name.constData());
    return problem;
}

bool IsLeftoverSuffix(const QString& suffix)
{
    // A temporary copy ends in six random letters or digits; the kept damaged file is not one.
    if (suffix.size() != 6 || suffix == QLatin1String("broken"))
        return false;
    return std::all_of(suffix.begin(), suffix.end(),
                       [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
}

} // namespace

QString ReadProblem(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? QString() : SystemText(errno);
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1); // a folder opens, but does not read
    const int error = errno;
    ::close(fd);
    return got < 0 ? SystemText(error) : QString();
}

QString WriteProblem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    qint64 size = 0;
    if (::stat(native.constData(), &info) == 0) {
        size = info.st_size;
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return SystemText(errno);
        ::close(fd);
    }
    const QString problem = MakeFolders(QFileInfo(path).absolutePath());
    if (!problem.isEmpty())
        return problem;
    return ProbeNewFile(path, size);
}

QString DamagedCopyPath(const QString& path)
{
    return path + QStringLiteral(".broken");
}

KeptCopy KeepDamagedCopy(const QString& path)
{
    KeptCopy kept;
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly)) {
        kept.problem = original.errorString();
        return kept;
    }
    const QByteArray bytes = original.readAll();
    QFile earlier(DamagedCopyPath(path));
    if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes)
        return kept;
    QSaveFile copy(DamagedCopyPath(path));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit()) {
        kept.problem = copy.errorString();
        return kept;
    }
    kept.madeNow = true;
    return kept;
}

void RemoveLeftovers(const QString& path)
{
    // The settings library saves while holding this lock; holding it here means no save is
    // under way, so every temporary copy is a leftover. Taking it removes a lock whose
    // process has gone.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(0))
        return;
    const QFileInfo file(path);
    const QString prefix = file.fileName() + '.';
    const QDir folder = file.absoluteDir();
    const QStringList names = folder.entryList({prefix + QStringLiteral("??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (IsLeftoverSuffix(name.mid(prefix.size())))
            QFile::remove(folder.filePath(name));
    lock.unlock();
}

} // namespace koldan::SettingsFile
