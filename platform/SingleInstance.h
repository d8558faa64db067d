// One running copy per user: a second start asks the first to restore its window and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace koldan {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user socket both copies meet at.
    static QString SocketPath();

    // True when another copy answered and was asked to restore its window.
    bool AskRunningCopyToRestore();

    enum class Claim { Running, AnotherCopyRuns, SocketUnavailable };
    // Becomes the running copy. The copy that holds the per-user lock is the running one,
    // however close together two copies start; a socket left behind by a crashed copy is
    // replaced.
    Claim Listen();

signals:
    void restoreRequested();

private:
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
};

} // namespace koldan
