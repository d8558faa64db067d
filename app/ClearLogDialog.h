// The dialog that offers to clear a large operation log now, to remind later, or to leave it.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace koldan {

class ClearLogDialog final : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The clock tells the remind-later dialog what "now" is.
    ClearLogDialog(QWidget* owner, Clock clock);

    void OkButtonClick();
    void CancelButtonClick();
    void RemindButtonClick();

    // The outcome: false when the user chose to clear the log. The close box leaves it as
    // it is, so a dialog closed that way clears nothing.
    bool ClearCanceled = true;

    QGroupBox* ClearLogGroupBox = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* QuestionLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* RemindButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    Clock clock_;
};

// Opens the offer to clear an operation log of this size and returns; answered(true) once the
// user has chosen to clear it, answered(false) however else the dialog closes.
void OfferToClearOperationLog(QWidget* owner, int sizeKB, ClearLogDialog::Clock clock,
                              std::function<void(bool clear)> answered);

} // namespace koldan
