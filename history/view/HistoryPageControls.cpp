// The History page's controls and its two plot areas, made when the page is first shown.
#include "history/SeriesText.h"
#include "history/view/HistoryPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace koldan::history {

namespace {

// Each series keeps its colour in the plot and in the table's legend.
const std::array<QColor, kPlottedSeries> kColours{
    QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
    QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0x17, 0xbe, 0xcf)};
// After the user has stopped dragging or zooming, the range is read again.
constexpr int kReloadDelayMs = 150;

QIcon Swatch(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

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
    // Names come after the first showing: the box follows them, whole.
    limitSensorBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(limitSensorBox_, &QComboBox::activated, this, [this] { Redraw(); });

    exportButton_ = new QPushButton(tr("Export CSV..."), this);
    exportButton_->setObjectName("HistoryExportButton");
    connect(exportButton_, &QPushButton::clicked, this, &HistoryPage::AskExportPath);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName("HistoryPlot");
    plot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plot_->setMinimumSize(240, 160);
    BuildPlotAreas();
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);

    // The table is also the legend: a series' row carries its colour and the box that hides it.
    statsTable_ = new QTableWidget(kSeriesCount, 4, this);
    statsTable_->setObjectName("HistoryStatsTable");
    statsTable_->setHorizontalHeaderLabels({tr("Series"), tr("Min"), tr("Mean"), tr("Max")});
    statsTable_->verticalHeader()->hide();
    statsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statsTable_->setSelectionMode(QAbstractItemView::NoSelection);
    statsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    statsTable_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    statsTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statsTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statsTable_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (int row = 0; row < kSeriesCount; ++row) {
        auto* name = new QTableWidgetItem;
        if (row < kPlottedSeries) {
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            name->setCheckState(Qt::Checked);
            name->setIcon(Swatch(kColours[row]));
        } else {
            name->setFlags(Qt::ItemIsEnabled);
        }
        statsTable_->setItem(row, 0, name);
        for (int column = 1; column < 4; ++column) {
            auto* figure = new QTableWidgetItem;
            figure->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            statsTable_->setItem(row, column, figure);
        }
    }
    connect(statsTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0 && item->row() < kPlottedSeries)
            OnSeriesToggled(item->row());
    });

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
    side->addWidget(statsTable_);
    side->addStretch();
    middle->addLayout(side);
    notice_ = new QLabel(this);
    notice_->setObjectName("HistoryNotice");
    notice_->setWordWrap(true);
    notice_->hide();
    ShowNotice(pendingNotice_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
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

void HistoryPage::BuildPlotAreas()
{
    // Temperatures above, fans below, on one time axis: rpm and degrees never share a scale.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    QCPAxisRect* temperatures = plot_->axisRect();
    fanRect_ = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(1, 0, fanRect_);
    plot_->plotLayout()->setRowStretchFactor(0, 3);
    plot_->plotLayout()->setRowStretchFactor(1, 2);
    plot_->plotLayout()->setRowSpacing(4);
    fanTime_ = fanRect_->axis(QCPAxis::atBottom);
    fanRpm_ = fanRect_->axis(QCPAxis::atLeft);
    fanRpm_->setLabel(QStringLiteral("rpm"));
    // The time is read off the lower axis; the upper one keeps its grid.
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis->setTickLabels(false);
    fanTime_->setTicker(ticker);
    auto* margins = new QCPMarginGroup(plot_);
    for (QCPAxisRect* area : {temperatures, fanRect_}) {
        area->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        area->setRangeDrag(Qt::Horizontal);
        area->setRangeZoom(Qt::Horizontal);
    }
    temperatures->setMargins(QMargins(0, 0, 0, 0));
    temperatures->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msTop);
    fanRect_->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Columns of minimum and maximum are vertical strokes a pixel apart: smoothing them buys
    // nothing and costs most of a redraw.
    plot_->setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems);
    for (int s = 0; s < kPlottedSeries; ++s) {
        graphs_[s] = IsTemperature(s) ? plot_->addGraph(plot_->xAxis, plot_->yAxis)
                                      : plot_->addGraph(fanTime_, fanRpm_);
        // Thin solid pens: wide or dashed ones are stroked far more slowly by the raster engine.
        QPen pen(kColours[s], 1);
        pen.setCosmetic(true);
        graphs_[s]->setPen(pen);
        graphs_[s]->setAdaptiveSampling(false); // the columns are decimated already
    }
    // Either area dragged or zoomed moves both.
    connect(fanTime_, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->xAxis,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), fanTime_,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &HistoryPage::OnAxisMoved);
}

} // namespace koldan::history
