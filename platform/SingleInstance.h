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

    // The per-user socket both copies meet at.
    static QString SocketPath();

    // True when another copy answered and was asked to restore its window.
    bool AskRunningCopyToRestore();
    // Becomes the running copy; a socket left behind by a crashed copy is replaced.
    bool Listen();

signals:
    void restoreRequested();

private:
    QLocalServer* server_ = nullptr;
};

} // namespace koldan
