// Small helpers for building the window's controls: each control carries its object name,
// which tests and accessibility tools find it by.
#pragma once

#include "app/LimitEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>

namespace koldan {

template <typename Widget, typename... Args>
inline Widget* Named(const QString& name, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

inline QLabel* Label(const QString& name, const QString& text)
{
    return Named<QLabel>(name, text);
}

inline QComboBox* Choice(const QString& name, const QStringList& items, int selected)
{
    auto* box = Named<QComboBox>(name);
    box->addItems(items);
    box->setCurrentIndex(selected);
    return box;
}

inline LimitEdit* MakeLimitEdit(const QString& name)
{
    return Named<LimitEdit>(name);
}

} // namespace koldan
