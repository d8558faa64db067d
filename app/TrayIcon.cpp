/*
 * Draws every tray icon once in the constructor, then switches the icon among them as the level,
 * the connection and the animation change. StillIcon picks the icon for the recorded level.
 * Animation cycles through frames 1 to 3 on a 300 ms timer, and stopping it returns to frame 0 and
 * the still icon. SetDisconnected stops any animation and shows the grey icon. While the icon is
 * disconnected or animating, SetLevel only records the level, which shows the next time the still
 * icon is set.
 */
#include "app/TrayIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <utility>

namespace koldan {

namespace {

constexpr int kFrameMs = 300;

// A frost crystal on a disc: the still frame is ice blue, the alarm frames glow and fade.
QIcon Frame(const QColor& disc, const QColor& crystal)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(disc);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(QPen(crystal, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.translate(16, 16);
    // Three passes, each turned 60 degrees, draw six arms: each line crosses the centre, with a V
    // near each of its ends.
    for (int i = 0; i < 3; ++i) {
        painter.drawLine(0, -11, 0, 11);
        painter.drawLine(-4, -8, 0, -4);
        painter.drawLine(4, -8, 0, -4);
        painter.drawLine(-4, 8, 0, 4);
        painter.drawLine(4, 8, 0, 4);
        painter.rotate(60);
    }
    return QIcon(pixmap);
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), animation_(new QTimer(this))
{
    setObjectName("Tray");
    // Frame 0 is the ice-blue still frame, and frames 1 to 3 are the alarm frames the animation
    // cycles through.
    frames_ = {Frame(QColor(30, 110, 200), Qt::white), Frame(QColor(255, 0, 0), Qt::white),
               Frame(QColor(229, 103, 1), Qt::white), Frame(QColor(192, 192, 192), Qt::red)};
    disconnectedIcon_ = Frame(QColor(128, 128, 128), QColor(224, 224, 224));
    warningIcon_ = Frame(QColor(229, 103, 1), Qt::white);
    criticalIcon_ = Frame(QColor(200, 0, 0), Qt::white);
    icon_->setIcon(frames_[0]);
    animation_->setInterval(kFrameMs);
    connect(animation_, &QTimer::timeout, this, &TrayIcon::NextFrame);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit activated(reason); });
}

void TrayIcon::SetMenu(QMenu* menu)
{
    icon_->setContextMenu(menu);
}

void TrayIcon::SetHint(const QString& hint)
{
    if (icon_->toolTip() != hint)
        icon_->setToolTip(hint);
}

QString TrayIcon::Hint() const
{
    return icon_->toolTip();
}

void TrayIcon::Show()
{
    icon_->show();
}

void TrayIcon::SetAnimate(bool animate)
{
    // Calling it again with the same state does nothing, so a running timer is not restarted and
    // the icon is not reset twice.
    if (animate == animation_->isActive())
        return;
    if (animate) {
        animation_->start();
    } else {
        animation_->stop();
        frame_ = 0;
        icon_->setIcon(StillIcon());
    }
}

void TrayIcon::SetDisconnected(bool disconnected)
{
    // std::exchange stores the new value and returns the old one, so an unchanged state redraws
    // nothing.
    if (std::exchange(disconnected_, disconnected) == disconnected)
        return;
    SetAnimate(false);
    icon_->setIcon(disconnected ? disconnectedIcon_ : StillIcon());
}

void TrayIcon::SetLevel(StatusLevel level)
{
    // The level is stored even when the icon is left alone.
    if (std::exchange(level_, level) == level || disconnected_ || Animating())
        return;
    icon_->setIcon(StillIcon());
}

QIcon TrayIcon::StillIcon() const
{
    switch (level_) {
    case StatusLevel::Warning:
        return warningIcon_;
    case StatusLevel::Critical:
        return criticalIcon_;
    case StatusLevel::Normal:
    case StatusLevel::Unknown:
        break;
    }
    return frames_[0];
}

bool TrayIcon::Animating() const
{
    return animation_->isActive();
}

void TrayIcon::NextFrame()
{
    // With four frames the sequence is 1, 2, 3, 1, and so on: from 3, 3 + 1 < 4 fails, so it wraps
    // to 1. Frame 0 is never shown while animating.
    frame_ = frame_ + 1 < frames_.size() ? frame_ + 1 : 1;
    icon_->setIcon(frames_[frame_]);
}

} // namespace koldan
