#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace koldan {

namespace {
constexpr int kConnectWaitMs = 1000;
const QByteArray kRestoreCommand = "restore\n";
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::SocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("restore"))
                    emit restoreRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return Claim::Running;
}

} // namespace koldan
