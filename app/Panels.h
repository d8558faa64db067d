// Small helpers for the sunken text panels of the window and their text colour.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QSlider>

namespace koldan {

inline QLabel* MakePanel(const QString& text, QWidget* parent, const QString& name)
{
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    return panel;
}

inline void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

inline QColor TextColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

inline void SetBackgroundColour(QWidget* widget, const QColor& colour)
{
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
