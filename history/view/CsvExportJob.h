// One CSV export under way: the rows are written on a thread of their own while a
// window-modal progress dialog with Cancel shows how far it got; the window stays live.
#pragma once

#include "history/HistoryCsv.h"

#include <QObject>
#include <QPointer>
#include <atomic>

class QDialog;
class QProgressBar;
class QThread;
class QWidget;

namespace koldan::history {

class CsvExportJob final : public QObject {
    Q_OBJECT
public:
    // Starts at once; the progress dialog opens over parent.
    CsvExportJob(const QString& storePath, qint64 fromMsecs, qint64 toMsecs, CsvLayout layout,
                 QString target, QWidget* parent);
    // A job still running is cancelled, and its thread awaited (it stops at the next row).
    ~CsvExportJob() override;

    const QString& Target() const { return target_; }
    void Cancel() { cancel_ = true; }

signals:
    void finished(const koldan::history::ExportResult& result);

private:
    void OnProgress(int permille);
    void OnThreadDone();

    QString target_;
    std::atomic<bool> cancel_{false};
    ExportResult result_; // written by the thread, read once it has ended
    QThread* thread_ = nullptr;
    QPointer<QDialog> dialog_; // the parent may take it first
    QPointer<QProgressBar> bar_;
};

} // namespace koldan::history
