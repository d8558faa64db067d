#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace koldan {

namespace {
constexpr int kConnectWaitMs = 1000;
const QByteArray kRestoreCommand = "restore\n";
constexpr qint64 kLongestRequest = 64;
constexpr int kMostClients = 16;
// A watching client that lets this much pile up unread is not reading.
constexpr qint64 kMostUnread = 256 * 1024;

// The socket sits in the user's private runtime folder; the peer's credentials make sure
// also where that folder is missing.
bool SameUser(const QLocalSocket& client)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           peer.uid == ::getuid();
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

QString SingleInstance::SocketPath()
{
    // A job started by cron has no XDG_RUNTIME_DIR; the user's session folder is still where
    // the running copy listens.
    const QString sessionFolder = QStringLiteral("/run/user/%1").arg(::getuid());
    QString folder =
        qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo(sessionFolder).isDir()
            ? sessionFolder
            : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/koldan-control-%1.socket").arg(::getuid());
}

bool SingleInstance::AskRunningCopyToRestore()
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(kConnectWaitMs))
        return false; // nobody there, or a stale socket from a crash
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
    const QByteArray lockPath = QFile::encodeName(SocketPath() + QStringLiteral(".lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return Claim::AnotherCopyRuns;
    }
    QLocalServer::removeServer(SocketPath()); // the lock is ours: any socket is a leftover
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(SocketPath()))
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
    if (!SameUser(*client) || server_->findChildren<QLocalSocket*>().size() > kMostClients) {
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
