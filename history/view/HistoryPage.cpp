#include "history/view/HistoryPage.h"

#include "history/HistoryCsv.h"
#include "history/SeriesText.h"
#include "history/view/CsvExportJob.h"
#include "history/view/PlotDrawing.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace koldan::history {

const std::array<ShownRange, 7> kShownRanges{{
    {"10 min", 10LL * 60'000},
    {"1 h", 3'600'000LL},
    {"6 h", 6 * 3'600'000LL},
    {"24 h", 24 * 3'600'000LL},
    {"7 days", 7 * 24 * 3'600'000LL},
    {"30 days", 30 * 24 * 3'600'000LL},
    {"1 year", 365 * 24 * 3'600'000LL},
}};

namespace {

// The rpm axis ends on a multiple of this.
constexpr double kRpmStep = 500;
// A window of the main window's size has few pixels: the columns never get wider than this.
constexpr int kMinimumColumns = 200;

} // namespace

HistoryPage::HistoryPage(HistoryStore& store, QWidget* parent, std::function<qint64()> clock)
    : QWidget(parent), store_(store), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setObjectName("HistoryPage");
    // The controls and the plot are made when the page is first shown: a user who never
    // opens it pays nothing for them.
    span_ = kShownRanges[1].msecs;
}

HistoryPage::~HistoryPage() = default;

qint64 HistoryPage::ShownFrom() const
{
    return to_ - span_;
}

qint64 HistoryPage::ShownTo() const
{
    return to_;
}

void HistoryPage::ChooseRange(int index)
{
    span_ = kShownRanges.at(std::clamp(index, 0, int(kShownRanges.size()) - 1)).msecs;
    following_ = true;
    stale_ = true;
    if (isVisible())
        Reload();
}

void HistoryPage::OnAxisMoved()
{
    if (applyingRange_)
        return;
    // The user dragged or zoomed: the page shows what the axis shows, and follows again
    // once its right edge reaches the present.
    const QCPRange range = plot_->xAxis->range();
    to_ = qint64(range.upper * 1000.0);
    span_ = std::max<qint64>(qint64(range.size() * 1000.0), 60'000);
    following_ = to_ >= clock_() - 5'000;
    reloadTimer_->start();
}

void HistoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!plot_)
        BuildControls();
    if (stale_)
        Reload();
}

void HistoryPage::OnStatusEvaluated(const StatusSnapshot& snapshot)
{
    const bool unitChanged = !snapshot_ || snapshot_->useCelsius != snapshot.useCelsius;
    snapshot_ = snapshot;
    if (!unitChanged || !plot_)
        return;
    UpdateSeriesNames();
    if (isVisible())
        Redraw(); // the readings are kept in tenths of a degree Celsius: only drawn anew
}

void HistoryPage::OnSampleRecorded(const HistorySample& sample)
{
    // Hidden: nothing is drawn or kept; the page reads the store when it is shown again.
    if (!isVisible() || !following_ || !buckets_) {
        stale_ = true;
        return;
    }
    // A sensor's name changes the series' name; "N/A" (unplugged) does not take it away.
    bool renamed = false;
    for (int i = 0; i < kSensorCount; ++i) {
        const QString& name = sample.sensorNames[i];
        if (!name.isEmpty() && name != QLatin1String("N/A") && name != names_[i]) {
            names_[i] = name;
            renamed = true;
        }
    }
    bool appeared = false; // a series the range had no value of until now
    for (int s = 0; s < kSeriesCount; ++s)
        appeared |= HasValue(sample.values[s]) && !SeriesPresent(s);
    buckets_->Add(PointOf(sample));
    if (renamed || appeared)
        UpdateSeriesNames();
    to_ = std::max(to_, sample.msecs);
    buckets_->DropBefore(ShownFrom());
    gaps_ = store_.Gaps(ShownFrom(), to_);
    Redraw();
}

void HistoryPage::Reload()
{
    if (!plot_)
        return;
    reloadTimer_->stop();
    if (following_)
        to_ = clock_();
    const int columns = std::max(plot_->axisRect()->width(), kMinimumColumns);
    buckets_ = std::make_unique<HistoryBuckets>(std::max<qint64>(span_ / columns, 1));
    store_.Read(ShownFrom(), to_, [this](const HistoryPoint& point) { buckets_->Add(point); });
    gaps_ = store_.Gaps(ShownFrom(), to_);
    // The same names whatever the span: each sensor's own over the range.
    names_ = store_.SensorNamesDuring(ShownFrom(), to_);
    if (snapshot_)
        for (int i = 0; i < kSensorCount; ++i)
            if (names_[i].isEmpty() && snapshot_->sensors[i].name != QLatin1String("N/A"))
                names_[i] = snapshot_->sensors[i].name;
    UpdateSeriesNames();
    stale_ = false;
    Redraw();
}

bool HistoryPage::Celsius() const
{
    return !snapshot_ || snapshot_->useCelsius;
}

bool HistoryPage::SeriesPresent(int series) const
{
    return buckets_ && HasValue(buckets_->Stats(series).mean);
}

bool HistoryPage::SeriesChecked(int series) const
{
    return series >= kPlottedSeries || statsTable_->item(series, 0)->checkState() == Qt::Checked;
}

void HistoryPage::OnSeriesToggled(int row)
{
    graphs_[row]->setVisible(SeriesChecked(row));
    Redraw();
}

void HistoryPage::UpdateSeriesNames()
{
    const bool celsius = Celsius();
    const QSignalBlocker quiet(statsTable_);
    for (int s = 0; s < kSeriesCount; ++s) {
        statsTable_->item(s, 0)->setText(
            QStringLiteral("%1 (%2)").arg(SeriesName(s, names_), UnitOf(s, celsius)));
        // A series absent for the whole range is no series of it.
        statsTable_->setRowHidden(s, buckets_ && !SeriesPresent(s));
    }
    const int chosen = limitSensorBox_->currentData().isValid()
                           ? limitSensorBox_->currentData().toInt()
                           : int(Sensor1);
    limitSensorBox_->clear();
    for (int i = 0; i < kSensorCount; ++i)
        if (!buckets_ || SeriesPresent(i))
            limitSensorBox_->addItem(SeriesName(i, names_), i);
    limitSensorBox_->setCurrentIndex(std::max(limitSensorBox_->findData(chosen), 0));
    plot_->yAxis->setLabel(celsius ? QStringLiteral("°C") : QStringLiteral("°F"));
    FitStatsTable();
}

void HistoryPage::FitStatsTable()
{
    // Exactly as large as its rows and columns: never a scroll bar, never a cut column.
    statsTable_->resizeColumnsToContents();
    statsTable_->resizeRowsToContents();
    const int frame = 2 * statsTable_->frameWidth();
    int width = frame, height = frame + statsTable_->horizontalHeader()->sizeHint().height();
    for (int column = 0; column < statsTable_->columnCount(); ++column)
        width += statsTable_->columnWidth(column);
    for (int row = 0; row < statsTable_->rowCount(); ++row)
        if (!statsTable_->isRowHidden(row))
            height += statsTable_->rowHeight(row);
    statsTable_->setFixedSize(width, height);
}

void HistoryPage::Redraw()
{
    if (!buckets_)
        return;
    ++redraws_;
    applyingRange_ = true;
    plot_->xAxis->setRange(AxisSeconds(ShownFrom()), AxisSeconds(to_));
    auto ticker = qSharedPointerCast<QCPAxisTickerDateTime>(plot_->xAxis->ticker());
    // The locale's formats, as everywhere on the page: the time, the date and time, the date.
    const QString date = QLocale().dateFormat(QLocale::ShortFormat);
    ticker->setDateTimeFormat(span_ <= 24 * 3'600'000LL ? LocaleTimeFormat(false)
                              : span_ <= 7 * 86'400'000LL
                                  ? date + QLatin1Char('\n') + LocaleTimeFormat(false)
                                  : date);
    DrawGraphs();
    DrawShading();
    DrawLimits();
    FillStats();
    applyingRange_ = false;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void HistoryPage::DrawGraphs()
{
    const bool celsius = Celsius();
    double fastest = 0;
    for (int s = 0; s < kPlottedSeries; ++s) {
        graphs_[s]->setVisible(SeriesChecked(s) && SeriesPresent(s));
        graphs_[s]->data()->set(ColumnPoints(*buckets_, gaps_, s, celsius), true);
        if (!IsTemperature(s) && graphs_[s]->visible())
            fastest = std::max(fastest, buckets_->Stats(s).max);
    }
    plot_->yAxis->rescale(true);
    // From standstill up: a few rpm of jitter stay a flat line, never a comb across the area.
    fanRpm_->setRange(0, std::ceil(std::max(fastest * 1.1, 1.0) / kRpmStep) * kRpmStep);
}

void HistoryPage::DrawShading()
{
    for (QCPAbstractItem* item : decorations_)
        plot_->removeItem(item);
    decorations_ = ShadeLevels(*plot_, *plot_->axisRect(), *buckets_, gaps_);
    for (QCPAbstractItem* item : ShadeLevels(*plot_, *fanRect_, *buckets_, gaps_))
        decorations_.push_back(item);
}

void HistoryPage::DrawLimits()
{
    const QVariant chosen = limitSensorBox_->currentData();
    if (!snapshot_ || !chosen.isValid())
        return;
    const int sensor = chosen.toInt();
    if (!graphs_[sensor]->visible() || !snapshot_->sensors[sensor].connected)
        return;
    // The limits are in the user's unit already.
    const SensorSnapshot& limits = snapshot_->sensors[sensor];
    for (QCPAbstractItem* line : DrawLimitLines(*plot_, limits.warningLimit, limits.shutdownLimit))
        decorations_.push_back(line);
}

void HistoryPage::FillStats()
{
    const bool celsius = Celsius();
    const QSignalBlocker quiet(statsTable_);
    bool shownChanged = false;
    for (int s = 0; s < kSeriesCount; ++s) {
        const RangeStats stats = buckets_->Stats(s);
        // A hidden series keeps its row (to be ticked again) without figures.
        const bool figures = SeriesChecked(s);
        statsTable_->item(s, 1)->setText(figures ? Formatted(s, stats.min, celsius) : QString());
        statsTable_->item(s, 2)->setText(figures ? Formatted(s, stats.mean, celsius) : QString());
        statsTable_->item(s, 3)->setText(figures ? Formatted(s, stats.max, celsius) : QString());
        const bool hidden = !HasValue(stats.mean);
        shownChanged |= statsTable_->isRowHidden(s) != hidden;
        statsTable_->setRowHidden(s, hidden);
    }
    if (shownChanged)
        UpdateSeriesNames();
    else
        FitStatsTable();
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == plot_ && event->type() == QEvent::MouseMove)
        ShowToolTip(static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void HistoryPage::ShowToolTip(QMouseEvent* event)
{
    if (!buckets_)
        return;
    const double seconds = plot_->xAxis->pixelToCoord(event->position().x());
    const Bucket* bucket = buckets_->At(qint64(seconds * 1000.0));
    if (!bucket) {
        QToolTip::hideText();
        return;
    }
    std::array<bool, kSeriesCount> shown;
    shown.fill(true);
    for (int s = 0; s < kPlottedSeries; ++s)
        shown[s] = graphs_[s]->visible();
    const QString text = ColumnText(*bucket, names_, shown, Celsius());
    QToolTip::showText(event->globalPosition().toPoint(), text, plot_);
}

void HistoryPage::AskExportPath()
{
    // Not modal to the program: the unit is polled while the user picks a file.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(this, tr("Export history"), folder, tr("CSV files (*.csv)"));
    dialog->setObjectName("HistoryExportDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QDir(folder).filePath(QStringLiteral("koldan-history.csv")));
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { ExportCsv(path); });
    dialog->open();
}

bool HistoryPage::ExportCsv(const QString& path)
{
    if (exportJob_)
        return false;
    CsvLayout layout{names_, {}, Celsius()};
    for (int s = 0; s < kSeriesCount; ++s)
        if (SeriesPresent(s))
            layout.series.push_back(s);
    auto* job = new CsvExportJob(store_.Path(), ShownFrom(), to_, std::move(layout), path, this);
    exportJob_ = job;
    exportButton_->setEnabled(false);
    connect(job, &CsvExportJob::finished, this, [this, job](const ExportResult& result) {
        exportJob_ = nullptr;
        exportButton_->setEnabled(true);
        job->deleteLater();
        switch (result.outcome) {
        case ExportOutcome::Written:
            ShowNotice(tr("History exported to %1").arg(job->Target()));
            break;
        case ExportOutcome::Cancelled:
            ShowNotice(
                tr("The export to %1 was cancelled; no file was written.").arg(job->Target()));
            break;
        case ExportOutcome::Failed:
            ShowNotice(
                tr("The history could not be exported to %1: %2").arg(job->Target(), result.error));
            break;
        }
        emit exportFinished(result.outcome == ExportOutcome::Written);
    });
    return true;
}

void HistoryPage::ShowNotice(const QString& text)
{
    if (!notice_) {
        pendingNotice_ = text; // shown with the page
        return;
    }
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
}

} // namespace koldan::history
