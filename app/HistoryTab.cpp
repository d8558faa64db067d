#include "app/HistoryTab.h"

#include "app/MainWindow.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QStandardPaths>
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
    explicit HistoryTab(const QString& path)
        : store_(path), recorder_(store_), layout_(new QVBoxLayout(this))
    {
        setObjectName("HistoryTab");
        layout_->setContentsMargins(0, 0, 0, 0);
    }

    history::HistoryRecorder& Recorder() { return recorder_; }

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
            page_ = create(&store_, this);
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

    history::HistoryStore store_;
    history::HistoryRecorder recorder_;
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    bool tried_ = false;
    std::optional<StatusSnapshot> snapshot_;
    QString notice_;
};

} // namespace

void AddHistoryTab(MainWindow& form)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder); // a failure is told by the recorder
    auto* tab = new HistoryTab(folder + "/History.sqlite");
    form.Tabs->addTab(tab, "History");

    QObject::connect(&form, &MainWindow::statusEvaluated, &tab->Recorder(),
                     &history::HistoryRecorder::Record);
    QObject::connect(&form, &MainWindow::statusEvaluated, tab,
                     [tab](const StatusSnapshot& snapshot) { tab->OnStatusEvaluated(snapshot); });
    QObject::connect(
        &tab->Recorder(), &history::HistoryRecorder::sampleRecorded, tab,
        [tab](const history::HistorySample& sample) { tab->OnSampleRecorded(sample); });
    QObject::connect(&tab->Recorder(), &history::HistoryRecorder::trouble, tab,
                     [&form, tab](const QString& text) {
                         tab->ShowNotice(text);
                         if (form.StatusQueue())
                             form.StatusQueue()->Append(text);
                     });
}

} // namespace koldan
