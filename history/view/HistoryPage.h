// The History page: the unit's temperatures and fans over a chosen range with a time axis,
// the limits of one sensor, the warning and critical periods behind the curves, each series'
// minimum, mean and maximum, and export of the range as CSV. It follows live while it shows
// the newest data, and does nothing at all while it is not shown.
#pragma once

#include "history/HistoryBuckets.h"
#include "history/HistoryStore.h"
#include "status/StatusSnapshot.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QComboBox;
class QCPAbstractItem;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCustomPlot;
class QMouseEvent;
class QPushButton;
class QTableWidget;
class QTimer;

namespace koldan::history {

// The ranges offered, as the range box lists them.
struct ShownRange {
    const char* text;
    qint64 msecs;
};
extern const std::array<ShownRange, 7> kShownRanges;

inline constexpr int kPlottedSeries = 7; // five sensors and two fans

class HistoryPage final : public QWidget {
    Q_OBJECT
public:
    // clock: the present time (seam for tests and the benchmark).
    explicit HistoryPage(HistoryStore& store, QWidget* parent = nullptr,
                         std::function<qint64()> clock = {});
    ~HistoryPage() override;

    // A new sample: drawn at once when the page shows the newest data, else only noted.
    // (Invokable: the window reaches the page, loaded as a module, through its meta-object.)
    Q_INVOKABLE void OnSampleRecorded(const koldan::history::HistorySample& sample);
    // The user's unit and the sensors' limits, from every evaluation.
    Q_INVOKABLE void OnStatusEvaluated(const koldan::StatusSnapshot& snapshot);

    // The time span shown, in UTC milliseconds.
    qint64 ShownFrom() const;
    qint64 ShownTo() const;
    bool FollowsLive() const { return following_; }
    // Starts writing the shown range as CSV on a thread of its own (false: one is under way);
    // exportFinished tells the outcome, which the page also shows as its notice.
    bool ExportCsv(const QString& path);
    // The series the shown range holds values of: the others are neither drawn nor exported.
    bool SeriesPresent(int series) const;
    // A line above the graph that stays until the next one (the history's own troubles).
    Q_INVOKABLE void ShowNotice(const QString& text);
    // Replots now (the benchmark times it); the page itself reloads only while shown.
    void Reload();
    Q_INVOKABLE int Redraws() const { return redraws_; }

signals:
    void exportFinished(bool written);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildPlotAreas();
    void ChooseRange(int index);
    void OnAxisMoved();
    void Redraw();
    void DrawGraphs();
    void DrawShading();
    void DrawLimits();
    void FillStats();
    void ShowToolTip(QMouseEvent* event);
    void AskExportPath();
    void UpdateSeriesNames();
    void FitStatsTable();
    void OnSeriesToggled(int row);
    bool SeriesChecked(int series) const;
    bool Celsius() const;

    HistoryStore& store_;
    std::function<qint64()> clock_;
    QComboBox* rangeBox_ = nullptr;
    QComboBox* limitSensorBox_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QCPAxisRect* fanRect_ = nullptr; // under the temperatures, on the same time axis
    QCPAxis* fanTime_ = nullptr;
    QCPAxis* fanRpm_ = nullptr;
    std::array<QCPGraph*, kPlottedSeries> graphs_{};
    QTableWidget* statsTable_ = nullptr;
    QLabel* notice_ = nullptr;
    QString pendingNotice_;
    QTimer* reloadTimer_ = nullptr;
    std::vector<QCPAbstractItem*> decorations_;

    qint64 span_ = 0;
    qint64 to_ = 0;
    bool following_ = true;
    bool stale_ = true; // the store has changed since the page last drew
    bool applyingRange_ = false;
    int redraws_ = 0;
    std::unique_ptr<HistoryBuckets> buckets_;
    std::vector<Gap> gaps_;
    std::array<QString, kSensorCount> names_;
    std::optional<StatusSnapshot> snapshot_;
    QObject* exportJob_ = nullptr;
};

} // namespace koldan::history
