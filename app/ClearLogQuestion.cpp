#include "app/ClearLogQuestion.h"

#include <QMessageBox>

namespace koldan {

bool AskClearOperationLog(QWidget* owner)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Confirm Delete"),
                    QStringLiteral("Are you sure, you want to Clear the operation log?"),
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.setObjectName("ConfirmDeleteBox");
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace koldan
