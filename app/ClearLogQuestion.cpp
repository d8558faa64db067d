/*
 * Builds a confirmation box with Ok and Cancel buttons, Ok as the default and Cancel as the Escape
 * button. The box is opened through OpenWindowModal, and when it finishes the callback learns
 * whether the clicked button was Ok.
 */
#include "app/ClearLogQuestion.h"

#include "app/MessageBoxes.h"

#include <QMessageBox>

namespace koldan {

void AskClearOperationLog(QWidget* owner, std::function<void(bool ok)> answered)
{
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Confirm Delete"),
                        QStringLiteral("Are you sure, you want to Clear the operation log?"),
                        QMessageBox::Ok | QMessageBox::Cancel, owner);
    box->setObjectName("ConfirmDeleteBox");
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    QObject::connect(box, &QDialog::finished, box, [box, answered = std::move(answered)] {
        // Any close that did not click Ok, Escape included, compares unequal here and answers
        // false.
        answered(box->standardButton(box->clickedButton()) == QMessageBox::Ok);
    });
    OpenWindowModal(box);
}

} // namespace koldan
