// Small helpers for the sunken text panels of the window and their text colour.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QSlider>

namespace koldan {

// A value's text changes every few seconds; a widget of fixed size takes a new text without
// asking its window to lay out and repaint everything again.
inline void FixSize(QLabel* label, int width)
{
    label->setFixedSize(width, label->fontMetrics().height() + 6);
}

inline QLabel* MakePanel(const QString& text, QWidget* parent, const QString& name, int width = 0)
{
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    if (width > 0)
        FixSize(panel, width);
    return panel;
}

// Setting what a widget already shows would repaint it for nothing; the window sits on the
// desktop for months and refreshes every few seconds, so unchanged values are left alone.
inline void SetTextColour(QWidget* widget, const QColor& colour)
{
    if (widget->palette().color(QPalette::WindowText) == colour &&
        widget->palette().color(QPalette::Text) == colour)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Shows a new text; with paintNow it is on the screen before the caller goes on (the caller
// may block the window next, on the unit or on a sound).
inline void ShowText(QLabel* label, const QString& text, bool paintNow = false)
{
    if (label->text() == text)
        return;
    label->setText(text);
    if (paintNow)
        label->repaint();
}

inline QColor TextColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

inline void SetBackgroundColour(QWidget* widget, const QColor& colour)
{
    if (widget->palette().color(QPalette::Window) == colour &&
        widget->palette().color(QPalette::Base) == colour)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

// The manual fan sliders hide their thumb while their fan follows a preset.
inline void ShowSliderThumb(QSlider* slider, bool shown)
{
    slider->setStyleSheet(shown ? QString()
                                : QStringLiteral("QSlider::handle:horizontal { background: "
                                                 "transparent; border: none; }"));
}

// A usable control is enabled on the window background; a greyed one is disabled on the
// colour the old desktop gave scroll bars, the button face here.
inline void SetUsable(QWidget* widget, bool usable)
{
    widget->setEnabled(usable);
    const QPalette& system = widget->window()->palette();
    SetBackgroundColour(widget,
                        usable ? system.color(QPalette::Base) : system.color(QPalette::Button));
}

} // namespace koldan
