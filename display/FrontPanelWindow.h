// What the simulated unit's front panel shows: its two 16-character lines as it received
// them, drawn the way its character set draws them.
#pragma once

#include <QWidget>

class QLabel;

namespace koldan {

class FrontPanelWindow final : public QWidget {
    Q_OBJECT
public:
    explicit FrontPanelWindow(QWidget* parent = nullptr);

    void ShowLines(const QByteArray& line1, const QByteArray& line2);
    // Puts a group of controls below the display.
    void AddControls(QWidget* controls);
    QString Line1() const;
    QString Line2() const;

private:
    QLabel* line1_;
    QLabel* line2_;
};

// A display byte as the unit's character set draws it (its degree marks as '°').
QString DisplayGlyphs(const QByteArray& bytes);

} // namespace koldan
