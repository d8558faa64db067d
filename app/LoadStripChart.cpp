/*
 * Holds the latest value given by AddPoint until Advance adds it, keeping only as many points as
 * fit the width; paintEvent draws a grid and joins the points from the right edge, scaled against
 * Scale.
 */
#include "app/LoadStripChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace koldan {

namespace {
constexpr int kStep = 3;     // pixels between two passes
constexpr int kGridSize = 7; // pixels between grid lines
constexpr int kGradient = 100;
} // namespace

LoadStripChart::LoadStripChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(95, 28);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int LoadStripChart::Capacity() const
{
    // At 3 pixels per step, a 95-pixel width holds 95 / 3 + 1 = 32 points, and never fewer than 2.
    return std::max(2, width() / kStep + 1);
}

void LoadStripChart::AddPoint(int value, const QColor& colour)
{
    // A second call before Advance replaces the first value.
    pending_ = value;
    hasPending_ = true;
    colour_ = colour;
}

void LoadStripChart::Advance()
{
    if (hasPending_)
        points_.push_back(pending_);
    hasPending_ = false;
    while (static_cast<int>(points_.size()) > Capacity())
        points_.pop_front();
    update();
}

int LoadStripChart::Scale() const
{
    const int largest = points_.empty() ? 0 : *std::max_element(points_.begin(), points_.end());
    // Rounds up to a multiple of 100: a largest value of 250 gives 300, and an empty chart or 0
    // gives 100.
    const int rounded = (std::max(largest, 1) + kGradient - 1) / kGradient * kGradient;
    return std::max(rounded, kGradient);
}

void LoadStripChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(0, 96, 0));
    for (int x = width() - 1; x >= 0; x -= kGridSize)
        painter.drawLine(x, 0, x, height());
    for (int y = height() - 1; y >= 0; y -= kGridSize)
        painter.drawLine(0, y, width(), y);
    if (points_.size() < 2)
        return;
    const double scale = Scale();
    QPainterPath path;
    // The newest point lands on the right edge: 4 points on a 95-pixel-wide chart start at x 85.
    const int first = width() - 1 - (static_cast<int>(points_.size()) - 1) * kStep;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double x = first + static_cast<int>(i) * kStep;
        // Values are clamped to 0..100000 before scaling, so a negative value sits on the bottom
        // line.
        const double y = (height() - 1) * (1.0 - std::clamp(points_[i], 0, 100000) / scale);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour_, 1.5));
    painter.drawPath(path);
}

} // namespace koldan
