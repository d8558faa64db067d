// A small strip chart of the processor load: one point per measuring pass, scrolling left,
// joined by lines, scaled from 0 to the largest value in view rounded up to 100.
#pragma once

#include <QColor>
#include <QWidget>
#include <deque>

namespace koldan {

class LoadStripChart final : public QWidget {
    Q_OBJECT
public:
    explicit LoadStripChart(QWidget* parent = nullptr);

    void AddPoint(int value, const QColor& colour);
    // Moves the chart one step left, dropping what leaves the view.
    void Advance();

    int Scale() const;
    const std::deque<int>& Points() const { return points_; }
    QSize sizeHint() const override { return {95, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Capacity() const;

    std::deque<int> points_;
    QColor colour_ = QColor(0, 255, 0);
    int pending_ = 0;
    bool hasPending_ = false;
};

} // namespace koldan
