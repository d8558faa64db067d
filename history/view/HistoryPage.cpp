#include "history/view/HistoryPage.h"

#include "history/HistoryCsv.h"
#include "history/SeriesText.h"
#include "history/view/PlotDrawing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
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

const std::array<QColor, kPlottedSeries> kColours{
    QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
    QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0x17, 0xbe, 0xcf)};
// A window of the main window's size has few pixels: the columns never get wider than this.
constexpr int kMinimumColumns = 200;
// After the user has stopped dragging or zooming, the range is read again.
constexpr int kReloadDelayMs = 150;

QIcon Swatch(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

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

void HistoryPage::BuildControls()
{
    rangeBox_ = new QComboBox(this);
    rangeBox_->setObjectName("HistoryRangeBox");
    for (const ShownRange& range : kShownRanges)
        rangeBox_->addItem(QString::fromLatin1(range.text));
    rangeBox_->setCurrentIndex(1);
    connect(rangeBox_, &QComboBox::activated, this, &HistoryPage::ChooseRange);

    limitSensorBox_ = new QComboBox(this);
    limitSensorBox_->setObjectName("HistoryLimitSensorBox");
    limitSensorBox_->setToolTip(tr("Sensor whose warning and shut-down limits are drawn"));
    connect(limitSensorBox_, &QComboBox::activated, this, [this] { Redraw(); });

    exportButton_ = new QPushButton(tr("Export CSV..."), this);
    exportButton_->setObjectName("HistoryExportButton");
    connect(exportButton_, &QPushButton::clicked, this, &HistoryPage::AskExportPath);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName("HistoryPlot");
    // The page must not widen the main window, whose size is fixed by its other pages.
    plot_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    plot_->setMinimumSize(240, 160);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    plot_->xAxis->setTicker(ticker);
    plot_->yAxis2->setVisible(true);
    plot_->yAxis2->setLabel(QStringLiteral("rpm"));
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    // Columns of minimum and maximum are vertical strokes a pixel apart: smoothing them buys
    // nothing and costs most of a redraw.
    plot_->setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems);
    for (int s = 0; s < kPlottedSeries; ++s) {
        QCPAxis* valueAxis = IsTemperature(s) ? plot_->yAxis : plot_->yAxis2;
        graphs_[s] = plot_->addGraph(plot_->xAxis, valueAxis);
        // Thin solid pens: wide or dashed ones are stroked far more slowly by the raster engine.
        QPen pen(kColours[s], 1);
        pen.setCosmetic(true);
        graphs_[s]->setPen(pen);
        graphs_[s]->setAdaptiveSampling(false); // the columns are decimated already
    }
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &HistoryPage::OnAxisMoved);
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);

    auto* legend = new QVBoxLayout;
    legend->setSpacing(0);
    for (int s = 0; s < kPlottedSeries; ++s) {
        seriesChecks_[s] = new QCheckBox(this);
        seriesChecks_[s]->setObjectName(QStringLiteral("HistorySeriesCheck%1").arg(s + 1));
        seriesChecks_[s]->setIcon(Swatch(kColours[s]));
        seriesChecks_[s]->setChecked(true);
        connect(seriesChecks_[s], &QCheckBox::toggled, this, [this, s](bool on) {
            graphs_[s]->setVisible(on);
            Redraw();
        });
        legend->addWidget(seriesChecks_[s]);
    }
    legend->addStretch();

    statsTable_ = new QTableWidget(kSeriesCount, 3, this);
    statsTable_->setObjectName("HistoryStatsTable");
    statsTable_->setHorizontalHeaderLabels({tr("Min"), tr("Mean"), tr("Max")});
    statsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    statsTable_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    statsTable_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    statsTable_->setMinimumSize(160, 80);
    for (int row = 0; row < kSeriesCount; ++row)
        for (int column = 0; column < 3; ++column)
            statsTable_->setItem(row, column, new QTableWidgetItem);

    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(kReloadDelayMs);
    connect(reloadTimer_, &QTimer::timeout, this, &HistoryPage::Reload);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Range"), this));
    top->addWidget(rangeBox_);
    top->addWidget(new QLabel(tr("Limits of"), this));
    top->addWidget(limitSensorBox_);
    top->addStretch();
    top->addWidget(exportButton_);
    auto* middle = new QHBoxLayout;
    middle->addWidget(plot_, 1);
    auto* side = new QVBoxLayout;
    side->addLayout(legend);
    side->addWidget(statsTable_, 1);
    middle->addLayout(side);
    notice_ = new QLabel(this);
    notice_->setObjectName("HistoryNotice");
    notice_->setWordWrap(true);
    notice_->hide();
    ShowNotice(pendingNotice_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(notice_);
    layout->addLayout(middle, 1);
    UpdateSeriesNames();
    // Made while the page is being shown: the new controls are shown with it now, not
    // at the layout's next turn, so that the first drawing is a real one.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != notice_)
            child->show();
    layout->activate();
}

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
    if (sample.sensorNames != names_) {
        names_ = sample.sensorNames;
        UpdateSeriesNames();
    }
    buckets_->Add(PointOf(sample));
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
    names_ = store_.SensorNamesAt(to_);
    if (snapshot_)
        for (int i = 0; i < kSensorCount; ++i)
            if (names_[i].isEmpty())
                names_[i] = snapshot_->sensors[i].name;
    UpdateSeriesNames();
    stale_ = false;
    Redraw();
}

void HistoryPage::UpdateSeriesNames()
{
    const bool celsius = !snapshot_ || snapshot_->useCelsius;
    QStringList rows;
    for (int s = 0; s < kSeriesCount; ++s)
        rows << QStringLiteral("%1 (%2)").arg(SeriesName(s, names_), UnitOf(s, celsius));
    statsTable_->setVerticalHeaderLabels(rows);
    for (int s = 0; s < kPlottedSeries; ++s)
        seriesChecks_[s]->setText(SeriesName(s, names_));
    const int chosen = std::max(limitSensorBox_->currentIndex(), 0);
    limitSensorBox_->clear();
    for (int i = 0; i < kSensorCount; ++i)
        limitSensorBox_->addItem(SeriesName(i, names_));
    limitSensorBox_->setCurrentIndex(chosen);
    plot_->yAxis->setLabel(celsius ? QStringLiteral("°C") : QStringLiteral("°F"));
}

void HistoryPage::Redraw()
{
    if (!buckets_)
        return;
    ++redraws_;
    applyingRange_ = true;
    plot_->xAxis->setRange(AxisSeconds(ShownFrom()), AxisSeconds(to_));
    auto ticker = qSharedPointerCast<QCPAxisTickerDateTime>(plot_->xAxis->ticker());
    ticker->setDateTimeFormat(span_ <= 24 * 3'600'000LL   ? QStringLiteral("hh:mm")
                              : span_ <= 7 * 86'400'000LL ? QStringLiteral("dd.MM.\nhh:mm")
                                                          : QStringLiteral("dd.MM.yy"));
    DrawGraphs();
    DrawShading();
    DrawLimits();
    FillStats();
    applyingRange_ = false;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void HistoryPage::DrawGraphs()
{
    const bool celsius = !snapshot_ || snapshot_->useCelsius;
    for (int s = 0; s < kPlottedSeries; ++s)
        graphs_[s]->data()->set(ColumnPoints(*buckets_, gaps_, s, celsius), true);
    plot_->yAxis->rescale(true);
    plot_->yAxis2->rescale(true);
}

void HistoryPage::DrawShading()
{
    for (QCPAbstractItem* item : decorations_)
        plot_->removeItem(item);
    decorations_ = ShadeLevels(*plot_, *buckets_, gaps_);
}

void HistoryPage::DrawLimits()
{
    const int sensor = limitSensorBox_->currentIndex();
    if (!snapshot_ || sensor < 0 || !graphs_[sensor]->visible() ||
        !snapshot_->sensors[sensor].connected)
        return;
    // The limits are in the user's unit already.
    const SensorSnapshot& limits = snapshot_->sensors[sensor];
    for (QCPAbstractItem* line : DrawLimitLines(*plot_, limits.warningLimit, limits.shutdownLimit))
        decorations_.push_back(line);
}

void HistoryPage::FillStats()
{
    const bool celsius = !snapshot_ || snapshot_->useCelsius;
    for (int s = 0; s < kSeriesCount; ++s) {
        const RangeStats stats = buckets_->Stats(s);
        statsTable_->item(s, 0)->setText(Formatted(s, stats.min, celsius));
        statsTable_->item(s, 1)->setText(Formatted(s, stats.mean, celsius));
        statsTable_->item(s, 2)->setText(Formatted(s, stats.max, celsius));
        statsTable_->setRowHidden(s, s < kPlottedSeries && !seriesChecks_[s]->isChecked());
    }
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
    const QString text = ColumnText(*bucket, names_, shown, !snapshot_ || snapshot_->useCelsius);
    QToolTip::showText(event->globalPosition().toPoint(), text, plot_);
}

void HistoryPage::AskExportPath()
{
    // Not modal to the program: the unit is polled while the user picks a file.
    auto* dialog = new QFileDialog(this, tr("Export history"), QString(), tr("CSV files (*.csv)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QStringLiteral("koldan-history.csv"));
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { ExportCsv(path); });
    dialog->open();
}

bool HistoryPage::ExportCsv(const QString& path)
{
    const bool celsius = !snapshot_ || snapshot_->useCelsius;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(HistoryCsv(store_, ShownFrom(), to_, celsius)) < 0 || !file.commit()) {
        ShowNotice(tr("The history could not be exported to %1: %2").arg(path, file.errorString()));
        return false;
    }
    ShowNotice(tr("History exported to %1").arg(path));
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
