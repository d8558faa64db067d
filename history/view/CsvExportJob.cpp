/*
 * Runs one CSV export on a worker thread while a progress dialog with Cancel stays open over the
 * parent. The thread calls ExportHistoryCsv with the shared cancel flag and posts each progress
 * step back to this object's thread. When the thread ends, OnThreadDone deletes it, removes the
 * dialog and emits finished with the stored result.
 */
#include "history/view/CsvExportJob.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace koldan::history {

CsvExportJob::CsvExportJob(const QString& storePath, qint64 fromMsecs, qint64 toMsecs,
                           CsvLayout layout, QString target, QWidget* parent)
    : QObject(parent), target_(std::move(target))
{
    // A dialog of its own rather than QProgressDialog, whose modal setValue runs the event
    // loop from inside it.
    dialog_ = new QDialog(parent);
    dialog_->setObjectName("HistoryExportProgress");
    dialog_->setWindowTitle(tr("Export history"));
    auto* layoutBox = new QVBoxLayout(dialog_);
    layoutBox->addWidget(new QLabel(tr("Writing %1").arg(QFileInfo(target_).fileName()), dialog_));
    bar_ = new QProgressBar(dialog_);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    layoutBox->addWidget(bar_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog_);
    layoutBox->addWidget(buttons);
    // Cancel (or Escape) asks the thread to stop; the dialog goes when it has.
    connect(dialog_, &QDialog::rejected, this, &CsvExportJob::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::reject);

    thread_ = QThread::create([this, storePath, fromMsecs, toMsecs, layout = std::move(layout)] {
        result_ = ExportHistoryCsv(
            storePath, fromMsecs, toMsecs, layout, target_, cancel_, [this](int permille) {
                // Queued, so the progress bar is only ever touched on this object's thread, never
                // from the worker.
                QMetaObject::invokeMethod(
                    this, [this, permille] { OnProgress(permille); }, Qt::QueuedConnection);
            });
    });
    connect(thread_, &QThread::finished, this, &CsvExportJob::OnThreadDone);
    dialog_->open();
    thread_->start();
}

CsvExportJob::~CsvExportJob()
{
    if (thread_) {
        // Stops the export at its next check of the flag and waits, so the thread never outlives
        // the object it writes to.
        cancel_ = true;
        thread_->wait();
        delete thread_;
    }
    delete dialog_;
}

void CsvExportJob::OnProgress(int permille)
{
    if (bar_)
        bar_->setValue(permille);
}

void CsvExportJob::OnThreadDone()
{
    // finished is emitted from the thread before it has fully stopped, so the code waits for it
    // before deleting it.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
    emit finished(result_);
}

} // namespace koldan::history
