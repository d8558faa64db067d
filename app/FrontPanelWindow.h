// What the simulated unit's front panel shows: its two 16-character lines as it received
// them, drawn the way its character set draws them.
#pragma once

#include "display/DisplayLine2.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace koldan {

class FrontPanelWindow final : public QWidget {
    Q_OBJECT
public:
    explicit FrontPanelWindow(QWidget* parent = nullptr);

    // From any thread: shown once the panel's thread gets to it.
    void ShowLines(const QByteArray& line1, const QByteArray& line2);
    // Puts a group of controls below the display.
    void AddControls(QWidget* controls);
    QString Line1() const;
    QString Line2() const;
    // Keeps the panel beside the window, inside the screen, wherever the window manager
    // puts the window or the user moves it.
    void FollowWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceBeside(QWidget* window);

    QWidget* followed_ = nullptr;
    bool roomMade_ = false; // the window is moved at most once, when it is first placed
    QLabel* line1_;
    QLabel* line2_;
};

// Where a panel of the given frame size fits beside a window's frame without covering it: to
// its right, else to its left, inside the screen's available area, level with the window's
// top. None when neither side has room.
std::optional<QPoint> PlaceBeside(const QRect& window, const QSize& panel, const QRect& screen);
// Where the window's frame goes so that it and the panel fit the screen side by side, the
// pair centred; none when the screen is too narrow for both.
std::optional<QPoint> MakeRoomBeside(const QRect& window, const QSize& panel, const QRect& screen);

} // namespace koldan
