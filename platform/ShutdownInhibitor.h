// A logind "delay" inhibitor lock on shutdown: while it is held, a shutdown of the system
// waits for this program (at most logind's InhibitDelayMaxSec) before the session is ended.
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

private:
    QDBusUnixFileDescriptor lock_;
    bool wanted_ = false;
    bool asking_ = false;
};

} // namespace koldan
