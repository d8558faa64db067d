// The remind-later dialog: when to offer clearing the operation log again.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace koldan {

class ReminderDialog final : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ReminderDialog(QWidget* owner, Clock clock);

    // Stores the chosen reminder date and closes; Cancel closes without storing.
    void OkButtonClick();
    void CancelButtonClick();
    // The chosen entry, or -1 while the list holds text the user typed.
    int SelectedEntry() const;

    QLabel* ReminderLabel = nullptr;
    QComboBox* ReminderComboBox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    Clock clock_;
};

} // namespace koldan
