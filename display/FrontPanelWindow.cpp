/*
 * Shows the simulated unit's two display lines in a separate top-level window with large
 * fixed-width labels, and can take a group of controls below them. FollowWindow installs an event
 * filter on the main window; each Move or Show of that window places the panel again with the free
 * PlaceBeside, which tries the right side, then the left, then overlaps, and keeps the panel on
 * the screen's available area. The fixed size is recomputed whenever controls are added.
 */
#include "display/FrontPanelWindow.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace koldan {

QString DisplayGlyphs(const QByteArray& bytes)
{
    QString text;
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text += (code == 0xB2 || code == 0xDF) ? QChar(0xB0) : QChar(code);
    }
    return text;
}

// With a screen 1920 wide and a panel 400 wide, lastX is 1520: a window ending at x 1199 puts the
// panel at 1216; one ending at 1599 gives 1616, too far, so the panel goes left of the window.
QPoint PlaceBeside(const QRect& window, const QSize& panel, const QRect& screen)
{
    constexpr int kGap = 16;
    // The max keeps a panel wider than the screen at its left edge.
    const int lastX = std::max(screen.left(), screen.right() + 1 - panel.width());
    const int lastY = std::max(screen.top(), screen.bottom() + 1 - panel.height());
    int x = window.right() + 1 + kGap;
    if (x > lastX)
        x = window.left() - kGap - panel.width();
    if (x < screen.left())
        x = lastX; // no room on either side: over the window's edge, but on the screen
    return {std::clamp(x, screen.left(), lastX), std::clamp(window.top(), screen.top(), lastY)};
}

FrontPanelWindow::FrontPanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), line1_(new QLabel(this)), line2_(new QLabel(this))
{
    setObjectName("FrontPanelWindow");
    setWindowTitle("Simulated unit - front panel");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(font.pointSize() + 6);
    auto* layout = new QVBoxLayout(this);
    for (QLabel* line : {line1_, line2_}) {
        line->setFont(font);
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet("QLabel { background: #1b3d1b; color: #a8ff60; padding: 2px 6px; }");
        layout->addWidget(line);
    }
    // Blank 16-character lines let sizeHint measure a full display before the size is fixed.
    ShowLines(QByteArray(16, ' '), QByteArray(16, ' '));
    setFixedSize(sizeHint());
}

void FrontPanelWindow::ShowLines(const QByteArray& line1, const QByteArray& line2)
{
    for (auto [label, bytes] : {std::pair{line1_, &line1}, std::pair{line2_, &line2}}) {
        const QString text = DisplayGlyphs(*bytes);
        // Unchanged text is not set again, so repeated updates cause no relayout or repaint.
        if (label->text() != text)
            label->setText(text);
    }
}

void FrontPanelWindow::AddControls(QWidget* controls)
{
    layout()->addWidget(controls);
    setFixedSize(sizeHint());
}

void FrontPanelWindow::FollowWindow(QWidget* window)
{
    followed_ = window;
    window->installEventFilter(this);
    PlaceBeside(window);
}

bool FrontPanelWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window's frame is known only once the window manager has placed it: a move (or
    // a showing) tells.
    if (watched == followed_ && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        PlaceBeside(followed_);
    return QWidget::eventFilter(watched, event);
}

void FrontPanelWindow::PlaceBeside(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    // Before the window manager adds a frame, frameGeometry can be smaller than the client size,
    // so the larger of the two is used.
    const QSize frame = frameGeometry().size().expandedTo(size());
    // The followed window's frame is used, so its decorations are left clear.
    move(koldan::PlaceBeside(window->frameGeometry(), frame, screen->availableGeometry()));
}

QString FrontPanelWindow::Line1() const
{
    return line1_->text();
}

QString FrontPanelWindow::Line2() const
{
    return line2_->text();
}

} // namespace koldan
