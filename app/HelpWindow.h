// The program's manual, opened at the topic of the tab the user is on.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace koldan {

class HelpWindow final : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // A topic number (100, 200, 300, 400, 600), or 0 for the contents.
    void ShowTopic(int topic);
    int CurrentTopic() const { return topic_; }
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
    int topic_ = 0;
};

// The help topic of each tab of the main window; 0 opens the contents.
int HelpTopicForTab(int tabIndex);

} // namespace koldan
