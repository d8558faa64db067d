// The notification-area icon: a hint, a popup menu and animation frames at 300 ms a frame.
#pragma once

#include "status/StatusSnapshot.h"

#include <QIcon>
#include <QList>
#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace koldan {

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    void SetMenu(QMenu* menu);
    void SetHint(const QString& hint);
    QString Hint() const;
    void Show();
    // Frame 0 is the still icon; animating cycles through the others.
    void SetAnimate(bool animate);
    bool Animating() const;
    // The still icon shows the level: orange for a warning, red for a critical condition.
    void SetLevel(StatusLevel level);
    StatusLevel Level() const { return level_; }
    // No unit connected: a grey still icon until one is.
    void SetDisconnected(bool disconnected);
    bool Disconnected() const { return disconnected_; }
    int CurrentFrame() const { return frame_; }
    QSystemTrayIcon* Icon() const { return icon_; }

    // The animation frames.
    const QList<QIcon>& AnimationFrames() const { return frames_; }

signals:
    void activated(int reason);

private:
    void NextFrame();
    QIcon StillIcon() const;

    QSystemTrayIcon* icon_;
    QTimer* animation_;
    QList<QIcon> frames_;
    QIcon disconnectedIcon_;
    QIcon warningIcon_;
    QIcon criticalIcon_;
    StatusLevel level_ = StatusLevel::Normal;
    int frame_ = 0;
    bool disconnected_ = false;
};

} // namespace koldan
