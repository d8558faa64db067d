// A logind "delay" inhibitor lock on shutdown: while it is held, a shutdown of the system
// waits for this program (at most logind's InhibitDelayMaxSec) before the session is ended.
// logind announces the shutdown it holds back, so that the holder can finish and let go.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace koldan {

class ShutdownInhibitor final : public QObject {
    Q_OBJECT
public:
    explicit ShutdownInhibitor(QObject* parent = nullptr);

    // Asks logind for the lock and returns at once; nothing when it is held or asked for. A
    // system bus or logind that cannot be reached leaves the program without the lock.
    void Take();
    // Lets go of the lock; a lock still on its way is let go when it arrives.
    void Release();
    bool Held() const { return lock_.isValid(); }

signals:
    void taken();
    // logind is about to shut the system down (its PrepareForShutdown).
    void shutdownStarting();

private slots:
    void OnPrepareForShutdown(bool starting);

private:
    QDBusUnixFileDescriptor lock_;
    bool wanted_ = false;
    bool asking_ = false;
    bool listening_ = false;
};

} // namespace koldan
