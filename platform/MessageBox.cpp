#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace koldan {

namespace {

void ShowModalBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

MessagePresenter& Presenter()
{
    static MessagePresenter presenter = ShowModalBox;
    return presenter;
}

} // namespace

void ShowMessage(const QString& text)
{
    Presenter()(text);
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter)
{
    return std::exchange(Presenter(), std::move(presenter));
}

} // namespace koldan
