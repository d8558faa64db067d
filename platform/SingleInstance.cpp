#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koldan {

namespace {
constexpr int kConnectWaitMs = 1000;
const QByteArray kRestoreCommand = "restore\n";
constexpr qint64 kLongestRequest = 64;
// Separate budgets: watchers never shut out a "status" or a "restore", and clients that
// connect and say nothing are closed after the request time-out.
constexpr qsizetype kMostAsking = 64;
constexpr qsizetype kMostWatchers = 64;
// A watching client that lets this much pile up unread is not reading.
constexpr qint64 kMostUnread = 256 * 1024;

// Also in a private folder the peer's credentials are checked: each end talks only to its
// own user.
std::optional<uid_t> PeerUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                     &size) != 0)
        return std::nullopt;
    return peer.uid;
}

bool SameUser(const QLocalSocket& socket)
{
    return PeerUser(socket) == ::getuid();
}

// A folder only this user can enter: owned by the user, no access for others, no symlink.
QString PrivateFolderProblem(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("%1 does not exist").arg(folder);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (info.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(folder).arg(info.st_uid);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(folder)
            .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

void Drop(QLocalSocket* client)
{
    client->abort();
    client->deleteLater();
}

// Sends the last line and closes once it is written.
void Reply(QLocalSocket* client, const QByteArray& line)
{
    client->write(line + '\n');
    client->disconnectFromServer();
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::SocketPath(QString* problem)
{
    // A job started by cron has no XDG_RUNTIME_DIR; the user's session folder is still where
    // the running copy listens. Without either, a private folder of our own in the temporary
    // folder; never a name others could take first.
    QStringList problems;
    QStringList candidates;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        candidates << qEnvironmentVariable("XDG_RUNTIME_DIR");
    candidates << QStringLiteral("/run/user/%1").arg(::getuid());
    for (const QString& folder : std::as_const(candidates)) {
        if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
            const QString wrong = PrivateFolderProblem(folder);
            if (wrong.isEmpty())
                return folder + QStringLiteral("/koldan-control-%1.socket").arg(::getuid());
            problems << wrong;
        }
    }
    const QString own = QDir::tempPath() + QStringLiteral("/koldan-control-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700); // an existing one is checked below
    const QString wrong = PrivateFolderProblem(own);
    if (wrong.isEmpty())
        return own + QStringLiteral("/koldan-control-%1.socket").arg(::getuid());
    problems << wrong;
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return {};
}

QString SingleInstance::ForeignPeer(const QLocalSocket& socket)
{
    const auto peer = PeerUser(socket);
    if (peer == ::getuid())
        return {};
    return peer ? QStringLiteral("another user (uid %1)").arg(*peer)
                : QStringLiteral("an unknown user");
}

bool SingleInstance::AskRunningCopyToRestore()
{
    const QString path = SocketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false; // nobody there, or a stale socket from a crash
    if (const QString stranger = ForeignPeer(socket); !stranger.isEmpty()) {
        // Not ours: it is not asked, and this copy runs (the lock decides who listens).
        qWarning("koldan-control: %s is held by %s; it is not asked to restore a window, this "
                 "copy runs",
                 qPrintable(path), qPrintable(stranger));
        socket.abort();
        return false;
    }
    socket.write(kRestoreCommand);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

SingleInstance::~SingleInstance()
{
    if (lockFd_ >= 0)
        ::close(lockFd_); // the lock ends with it
}

SingleInstance::Claim SingleInstance::Listen()
{
    // The kernel releases the lock when its holder ends, also in a crash, so a lock that
    // is held always means a live copy.
    const QString path = SocketPath();
    if (path.isEmpty())
        return Claim::SocketUnavailable;
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return Claim::AnotherCopyRuns;
    }
    QLocalServer::removeServer(path); // the lock is ours: any socket is a leftover
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path))
        return Claim::SocketUnavailable;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection())
            Accept(client);
    });
    return Claim::Running;
}

void SingleInstance::Accept(QLocalSocket* client)
{
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    watchers_.removeAll(nullptr);
    const qsizetype asking = server_->findChildren<QLocalSocket*>().size() - watchers_.size();
    if (!SameUser(*client) || asking > kMostAsking) {
        Drop(client);
        return;
    }
    // A client that connects and never speaks is closed; it never holds up the program.
    auto* patience = new QTimer(client);
    patience->setSingleShot(true);
    connect(patience, &QTimer::timeout, client, [client] { Drop(client); });
    patience->start(requestTimeoutMs_);
    connect(client, &QLocalSocket::readyRead, this, [this, client] { Answer(client); });
}

void SingleInstance::Answer(QLocalSocket* client)
{
    if (watchers_.contains(client) || client->state() != QLocalSocket::ConnectedState) {
        client->readAll(); // one request per connection: the rest is not read
        return;
    }
    if (!client->canReadLine()) {
        if (client->bytesAvailable() > kLongestRequest)
            Reply(client, "error: unknown request");
        return; // the rest of the line is on its way
    }
    const QByteArray request = client->readLine(kLongestRequest + 1).trimmed();
    client->readAll();
    if (auto* patience = client->findChild<QTimer*>())
        patience->stop();
    if (request == "restore") {
        emit restoreRequested();
        client->disconnectFromServer();
    } else if (request != "status" && request != "watch") {
        Reply(client, "error: unknown request");
    } else if (!currentStatus_) {
        Reply(client, "error: starting up");
    } else if (request == "status") {
        Reply(client, currentStatus_());
    } else if (watchers_.size() >= kMostWatchers) {
        Reply(client, "error: too many watchers");
    } else {
        client->write(currentStatus_() + '\n');
        watchers_.append(client);
    }
}

void SingleInstance::SetStatusSource(std::function<QByteArray()> currentStatus)
{
    currentStatus_ = std::move(currentStatus);
}

bool SingleInstance::Watched() const
{
    for (const QPointer<QLocalSocket>& watcher : watchers_) {
        if (watcher && watcher->state() == QLocalSocket::ConnectedState)
            return true;
    }
    return false;
}

void SingleInstance::PublishStatus(const QByteArray& line)
{
    watchers_.removeAll(nullptr); // the ones that have gone
    for (const QPointer<QLocalSocket>& watcher : std::as_const(watchers_)) {
        if (watcher->state() != QLocalSocket::ConnectedState)
            continue;
        if (watcher->bytesToWrite() > kMostUnread)
            Drop(watcher);
        else
            watcher->write(line + '\n');
    }
}

} // namespace koldan
