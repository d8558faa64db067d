#include "app/FrontPanelWindow.h"

#include "display/DisplayLine2.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace koldan {

namespace {
constexpr int kGap = 16;
}

std::optional<QPoint> PlaceBeside(const QRect& window, const QSize& panel, const QRect& screen)
{
    const int lastY = std::max(screen.top(), screen.bottom() + 1 - panel.height());
    const int y = std::clamp(window.top(), screen.top(), lastY);
    const int right = window.right() + 1 + kGap;
    if (right + panel.width() <= screen.right() + 1)
        return QPoint(right, y);
    const int left = window.left() - kGap - panel.width();
    if (left >= screen.left())
        return QPoint(left, y);
    return std::nullopt;
}

std::optional<QPoint> MakeRoomBeside(const QRect& window, const QSize& panel, const QRect& screen)
{
    const int pair = window.width() + kGap + panel.width();
    if (pair > screen.width())
        return std::nullopt;
    return QPoint(screen.left() + (screen.width() - pair) / 2, window.top());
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
    ShowLines(QByteArray(16, ' '), QByteArray(16, ' '));
    setFixedSize(sizeHint());
}

void FrontPanelWindow::ShowLines(const QByteArray& line1, const QByteArray& line2)
{
    // The simulated unit tells of a change on the thread that drives it: the labels are set
    // on the panel's own thread, in the order the changes came.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, line1, line2] { ShowLines(line1, line2); }, Qt::QueuedConnection);
        return;
    }
    for (auto [label, bytes] : {std::pair{line1_, &line1}, std::pair{line2_, &line2}}) {
        const QString text = DisplayGlyphs(*bytes);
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
    // a showing) tells; a window grown by the user may now cover the panel.
    if (watched == followed_ && (event->type() == QEvent::Move || event->type() == QEvent::Show ||
                                 event->type() == QEvent::Resize))
        PlaceBeside(followed_);
    return QWidget::eventFilter(watched, event);
}

void FrontPanelWindow::PlaceBeside(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QSize panel = frameGeometry().size().expandedTo(size());
    if (const auto beside = koldan::PlaceBeside(frame, panel, area)) {
        move(*beside);
        return;
    }
    // The window manager centred the window with no room on either side: the window moves
    // over once, and its move places the panel.
    if (!std::exchange(roomMade_, true)) {
        if (const auto room = MakeRoomBeside(frame, panel, area)) {
            window->move(*room);
            return;
        }
    }
    // No room anywhere: at the screen's edge on the side with the most room.
    const bool rightSide = area.right() - frame.right() >= frame.left() - area.left();
    const int x = rightSide ? area.right() + 1 - panel.width() : area.left();
    move(std::max(x, area.left()),
         std::clamp(frame.top(), area.top(),
                    std::max(area.top(), area.bottom() + 1 - panel.height())));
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
