/*
 * Maps a main-window tab index to a manual topic and shows the bundled manual in a text browser,
 * scrolled to that topic's anchor.
 */
#include "app/HelpWindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The manual lives in a static library: its resources must be registered by hand.
static void RegisterManual()
{
    Q_INIT_RESOURCE(app);
}

namespace koldan {

int HelpTopicForTab(int tabIndex)
{
    // Indexes 0 to 3 give 100 to 400 in hundreds, index 4 gives 700, and any other index, negative
    // included, gives 0 for the contents.
    switch (tabIndex) {
    case 0:
        return 100;
    case 1:
        return 200;
    case 2:
        return 300;
    case 3:
        return 400;
    case 4:
        return 700;
    default:
        return 0;
    }
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this))
{
    RegisterManual();
    setObjectName("HelpWindow");
    setWindowTitle("Koldan Control Centre help");
    browser_->setOpenLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    resize(520, 480);
}

void HelpWindow::ShowTopic(int topic)
{
    topic_ = topic;
    QUrl url(QStringLiteral("qrc:/help/manual.html"));
    // Topic 200 becomes the fragment topic200; topic 0 becomes contents, and no scroll follows.
    url.setFragment(topic ? QStringLiteral("topic%1").arg(topic) : QStringLiteral("contents"));
    browser_->setSource(url);
    if (topic)
        browser_->scrollToAnchor(url.fragment());
    show();
    raise();
    activateWindow();
}

} // namespace koldan
