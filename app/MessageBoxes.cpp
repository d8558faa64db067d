#include "app/MessageBoxes.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace koldan {

namespace {

QString& Caption()
{
    static QString caption;
    return caption;
}

void ShowModalBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, Caption(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace

void UseModalMessageBoxes()
{
    SetDefaultMessagePresenter(ShowModalBox);
}

void SetMessageCaption(const QString& caption)
{
    Caption() = caption;
}

void CloseModalBoxes()
{
    // Each box runs its own event loop; once closed, the one it was opened over is active.
    for (int open = 0; open < 16; ++open) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->done(QDialog::Rejected);
    }
}

} // namespace koldan
