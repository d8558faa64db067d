/*
 * Holds two function-local presenters: ShowMessage uses the one set by SetMessagePresenter while
 * it is non-empty, otherwise the default, which writes a warning to the log until the window
 * replaces it.
 */
#include "platform/MessageBox.h"

#include <QDebug>

namespace koldan {

namespace {

MessagePresenter& Presenter()
{
    static MessagePresenter presenter;
    return presenter;
}

MessagePresenter& DefaultPresenter()
{
    static MessagePresenter presenter = [](const QString& text) { qWarning().noquote() << text; };
    return presenter;
}

} // namespace

void ShowMessage(const QString& text)
{
    // An empty presenter, whether set or restored, falls through to the default.
    if (Presenter())
        Presenter()(text);
    else
        DefaultPresenter()(text);
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter)
{
    return std::exchange(Presenter(), std::move(presenter));
}

void SetDefaultMessagePresenter(MessagePresenter presenter)
{
    DefaultPresenter() = std::move(presenter);
}

} // namespace koldan
