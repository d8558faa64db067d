/*
 * Answers the Prompts questions with dialogs over the owner window: a plain message box, the
 * log-clearing offer, and a heater dialog whose finished signal carries the answer.
 */
#include "app/WindowPrompts.h"

#include "app/ClearLogDialog.h"
#include "app/HeaterReductionDialog.h"
#include "app/MessageBoxes.h"

namespace koldan {

void WindowPrompts::Tell(const QString& text)
{
    OpenMessageBox(text);
}

void WindowPrompts::AskToClearOperationLog(int sizeKB, Clock clock,
                                           std::function<void(bool clear)> answered)
{
    OfferToClearOperationLog(owner_, sizeKB, std::move(clock), std::move(answered));
}

void WindowPrompts::AskHeaterReductionMinutes(std::function<void(int minutes)> answered)
{
    auto* dialog = new HeaterReductionDialog(owner_);
    // The dialog is the connection's context, so the callback is released along with the dialog.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answered = std::move(answered)](int result) {
                         // A cancelled dialog answers 0 minutes.
                         answered(result == QDialog::Accepted ? dialog->Minutes() : 0);
                     });
    OpenWindowModal(dialog);
}

} // namespace koldan
