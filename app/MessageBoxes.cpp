/*
 * Keeps the shared state in function-local statics: a caption, an owner window, the list of open
 * dialogs, and the callbacks waiting for that list to empty. OpenWindowModal adds each dialog to
 * the list and hooks both its finished and destroyed signals to Forget. Forget prunes the list
 * and, once the list is empty, runs and clears every waiting callback. OpenMessageBox searches the
 * list for a box with the same text before it creates one. WhenModalBoxesClosed either queues its
 * callback on the event loop or parks it until Forget empties the list.
 */
#include "app/MessageBoxes.h"

#include "platform/MessageBox.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <utility>
#include <vector>

namespace koldan {

namespace {

QString& Caption()
{
    static QString caption;
    return caption;
}

// A QPointer turns null when the owner window is deleted, so later boxes open with no parent
// instead of over a dangling pointer.
QPointer<QWidget>& Owner()
{
    static QPointer<QWidget> owner;
    return owner;
}

// The boxes and dialogs opened here and not yet answered, in the order they opened.
QList<QPointer<QDialog>>& OpenDialogs()
{
    static QList<QPointer<QDialog>> open;
    return open;
}

std::vector<std::function<void()>>& WaitingForClose()
{
    static std::vector<std::function<void()>> waiting;
    return waiting;
}

// Forget can run twice for one dialog (finished, then destroyed under delete-on-close); the second
// call finds nothing to remove. Null entries are dropped on the way.
void Forget(QDialog* dialog)
{
    OpenDialogs().removeIf(
        [dialog](const QPointer<QDialog>& open) { return open.isNull() || open == dialog; });
    if (!OpenDialogs().isEmpty())
        return;
    // The callbacks are moved out before they run, so a callback that opens a dialog or waits
    // again never touches the vector being iterated.
    for (const auto& then : std::exchange(WaitingForClose(), {}))
        then();
}

} // namespace

void UseWindowMessageBoxes(QWidget* owner)
{
    Owner() = owner;
    SetDefaultMessagePresenter(OpenMessageBox);
}

void SetMessageCaption(const QString& caption)
{
    Caption() = caption;
}

void OpenMessageBox(const QString& text)
{
    for (const QPointer<QDialog>& open : OpenDialogs()) {
        const auto* box = qobject_cast<const QMessageBox*>(open.data());
        if (box && box->text() == text) {
            qCInfo(lcPrompts).noquote() << "Still open, not shown again:" << text;
            return;
        }
    }
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, Caption(), text, QMessageBox::Ok, Owner().data());
    box->setObjectName("MessageBox");
    OpenWindowModal(box);
}

void OpenWindowModal(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    OpenDialogs().append(dialog);
    // A dialog deleted with its parent while open never finishes.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] { Forget(dialog); });
    QObject::connect(dialog, &QObject::destroyed, [dialog] { Forget(dialog); });
    dialog->open();
}

void CloseModalBoxes()
{
    // The latest first: a dialog opened over another answers before the one beneath, whose
    // answer may follow from it.
    const QList<QPointer<QDialog>> open = OpenDialogs();
    for (auto dialog = open.crbegin(); dialog != open.crend(); ++dialog) {
        // Rejecting one dialog can close or forget others, so entries already gone from the live
        // list are skipped.
        if (*dialog && OpenDialogs().contains(*dialog))
            (*dialog)->done(QDialog::Rejected);
    }
}

void WhenModalBoxesClosed(std::function<void()> then)
{
    if (OpenDialogs().isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(then),
                                  Qt::QueuedConnection);
    else
        WaitingForClose().push_back(std::move(then));
}

} // namespace koldan
