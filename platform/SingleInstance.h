// One running copy per user: a second start asks the first to restore its window and ends.
// The same per-user socket answers the status command: a request is one fixed word on a line,
// "restore", "status" or "watch"; anything else gets an error line and the connection closes.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace koldan {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user socket both copies meet at, in a folder only this user may enter; empty
    // when there is none (problem then says why).
    static QString SocketPath(QString* problem = nullptr);

    // Empty when the other end of a connected socket runs as this user; else who it is.
    static QString ForeignPeer(const QLocalSocket& socket);

    // True when another copy of this user answered and was asked to restore its window; a
    // socket held by another user is not asked (and said so).
    bool AskRunningCopyToRestore();

    enum class Claim { Running, AnotherCopyRuns, SocketUnavailable };
    // Becomes the running copy. The copy that holds the per-user lock is the running one,
    // however close together two copies start; a socket left behind by a crashed copy is
    // replaced.
    Claim Listen();

    // The running copy's status as one line without its line end, for "status" and as the
    // first line of "watch". Until it is set, both get "error: starting up".
    void SetStatusSource(std::function<QByteArray()> currentStatus);
    // One line to every "watch" client; a client that stopped reading is dropped.
    void PublishStatus(const QByteArray& line);
    // True while a "watch" client is connected.
    bool Watched() const;
    // How long a client may take to send its request before it is dropped.
    void SetRequestTimeout(int ms) { requestTimeoutMs_ = ms; }

signals:
    void restoreRequested();

private:
    void Accept(QLocalSocket* client);
    void Answer(QLocalSocket* client);

    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
    int requestTimeoutMs_ = 2000;
    std::function<QByteArray()> currentStatus_;
    QList<QPointer<QLocalSocket>> watchers_;
};

} // namespace koldan
