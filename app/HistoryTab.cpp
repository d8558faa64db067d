#include "app/HistoryTab.h"

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "session/UnitSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace koldan {

namespace {

using CreateHistoryPage = QWidget* (*)(history::HistoryStore*, QWidget*);

// Where the page's module is: named by KOLDAN_HISTORY_MODULE (tests), beside the executable
// (build tree), or in the program's library folder relative to it (installed).
QStringList ModuleCandidates()
{
    const QString name = QStringLiteral("koldan-history-page.so");
    const QString bin = QCoreApplication::applicationDirPath();
    QStringList candidates;
    if (const QString named = qEnvironmentVariable("KOLDAN_HISTORY_MODULE"); !named.isEmpty())
        candidates << named;
    candidates << bin + QLatin1Char('/') + name
               << QDir::cleanPath(bin + QStringLiteral("/../" KOLDAN_MODULE_DIR "/") + name);
    return candidates;
}

// Stands in the tab until it is first shown, then loads the page and hands it what it needs.
// The store and its recorder live here for as long as the window.
class HistoryTab final : public QWidget {
public:
    explicit HistoryTab(history::HistoryStore* store)
        : store_(store), layout_(new QVBoxLayout(this))
    {
        setObjectName("HistoryTab");
        layout_->setContentsMargins(0, 0, 0, 0);
    }

    void OnStatusEvaluated(const StatusSnapshot& snapshot)
    {
        snapshot_ = snapshot;
        if (page_)
            QMetaObject::invokeMethod(page_, "OnStatusEvaluated",
                                      Q_ARG(koldan::StatusSnapshot, snapshot));
    }
    void OnSampleRecorded(const history::HistorySample& sample)
    {
        if (page_)
            QMetaObject::invokeMethod(page_, "OnSampleRecorded",
                                      Q_ARG(koldan::history::HistorySample, sample));
    }
    void ShowNotice(const QString& text)
    {
        if (page_)
            QMetaObject::invokeMethod(page_, "ShowNotice", Q_ARG(QString, text));
        else
            notice_ = text;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!tried_)
            LoadPage();
    }

private:
    void LoadPage()
    {
        tried_ = true;
        QString error;
        for (const QString& path : ModuleCandidates()) {
            QLibrary module(path); // stays loaded for the rest of the run
            const auto create = reinterpret_cast<CreateHistoryPage>(
                module.load() ? module.resolve("KoldanCreateHistoryPage") : nullptr);
            if (!create) {
                error = module.errorString();
                continue;
            }
            page_ = create(store_, this);
            layout_->addWidget(page_);
            if (snapshot_)
                OnStatusEvaluated(*snapshot_);
            if (!notice_.isEmpty())
                ShowNotice(notice_);
            page_->setGeometry(rect()); // its first drawing at its full size
            page_->show();
            return;
        }
        auto* label = new QLabel(tr("The history view could not be loaded: %1").arg(error), this);
        label->setWordWrap(true);
        layout_->addWidget(label);
        label->show();
    }

    history::HistoryStore* store_; // the session's, which outlives the window's pages
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    bool tried_ = false;
    std::optional<StatusSnapshot> snapshot_;
    QString notice_;
};

} // namespace

void AddHistoryTab(QTabWidget& tabs, UnitSession& session)
{
    // The session records the history from its first evaluation; the page only shows it.
    auto* tab = new HistoryTab(session.History());
    tabs.addTab(tab, "History");
    QObject::connect(&session, &UnitSession::evaluated, tab,
                     [tab](const StatusSnapshot& snapshot) { tab->OnStatusEvaluated(snapshot); });
    if (history::HistoryRecorder* recorder = session.HistoryRecorder()) {
        QObject::connect(
            recorder, &history::HistoryRecorder::sampleRecorded, tab,
            [tab](const history::HistorySample& sample) { tab->OnSampleRecorded(sample); });
        QObject::connect(recorder, &history::HistoryRecorder::trouble, tab,
                         [tab](const QString& text) { tab->ShowNotice(text); });
    }
}

} // namespace koldan
