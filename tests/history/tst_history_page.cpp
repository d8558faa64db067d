// The History page offscreen on a real store: the ranges, hidden series, the limits and the
// shaded periods, the minimum, mean and maximum beside the graph, following live and doing
// nothing while hidden, and the CSV export byte for byte.
#include "HistoryFixture.h"
#include "history/HistoryStore.h"
#include "history/view/HistoryPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <ctime>
#include <qcustomplot.h>

using namespace koldan;
using namespace koldan::history;

namespace {

// The instant the page treats as now, thirty days after kStart. The 10 min to 30 days ranges
// therefore end at the same moment, and the 1 year range reaches back before kStart.
constexpr qint64 kNow = kStart + 30 * 86'400'000LL;

// Builds the snapshot that the page reads its unit from, along with the first sensor's record.
// FahrenheitChosenRedrawsAtOnce passes false to switch units. The last two values, -30 and -20,
// are the heights that LimitsGapsAndWarningPeriods expects the dashed lines to have.
StatusSnapshot Limits(bool celsius)
{
    StatusSnapshot snapshot;
    snapshot.useCelsius = celsius;
    snapshot.sensors[0] = {1,        "Evaporator",        true, -400, -40,
                           "Normal", StatusLevel::Normal, true, -30,  -20};
    return snapshot;
}

// Samples every 3 s over the last two hours, the evaporator falling from -30.0 to -41.9;
// a warning between 90 and 80 minutes ago; a gap of ten minutes half an hour ago; and one
// outlier of -60.0 three hours ago.
std::vector<HistorySample> Fixture()
{
    std::vector<HistorySample> samples;
    // Stored at -600 tenths (-60.0). It lies outside the 10 min and 1 h ranges but inside every
    // range from 6 h up, where it becomes the minimum.
    HistorySample outlier = MakeSample(kNow - 3 * 3'600'000LL, -600);
    samples.push_back(outlier);
    // The loop includes both ends, so the last sample sits exactly at kNow, which is the ShownTo
    // that every range test expects.
    for (qint64 t = kNow - 2 * 3'600'000LL; t <= kNow; t += kPoll) {
        // Both bounds are strict, so the samples at exactly 40 and 30 minutes ago are kept. Only
        // the ten minutes between them are empty.
        if (t > kNow - 40 * 60'000 && t < kNow - 30 * 60'000)
            continue;
        // Counts polls from the start of the two hours, skipped ones included. The sawtooth
        // therefore carries on across the gap instead of restarting.
        const qint64 i = (t - (kNow - 2 * 3'600'000LL)) / kPoll;
        // A sawtooth in tenths: i = 0 gives -300 and i = 119 gives -419, then it wraps. With 3 s
        // polls each tooth lasts six minutes, so every range of 10 min or more contains the -41.9
        // low.
        HistorySample sample = MakeSample(t, double(-300 - i % 120));
        // Level 2 marks the warning and 1 is normal. The bounds are half-open, so the sample at
        // exactly 80 minutes ago is normal again.
        sample.level = t >= kNow - 90 * 60'000 && t < kNow - 80 * 60'000 ? 2 : 1;
        samples.push_back(sample);
    }
    return samples;
}

// The running extremes start at sentinels that any real reading replaces. A count of zero would
// make the mean 0/0, but every range tested holds samples.
struct Expected {
    double min = 1e9, max = -1e9, sum = 0;
    int count = 0;
};

// An independent reference for the stats table. It works in tenths over the evaporator only, with
// both ends inclusive, so the page must include a sample at exactly ShownFrom as well.
Expected Evaporator(const std::vector<HistorySample>& samples, qint64 from, qint64 to)
{
    Expected e;
    for (const HistorySample& s : samples)
        if (s.msecs >= from && s.msecs <= to) {
            e.min = std::min(e.min, s.values[Sensor1]);
            e.max = std::max(e.max, s.values[Sensor1]);
            e.sum += s.values[Sensor1];
            ++e.count;
        }
    return e;
}

// Turns tenths into the table's text with one decimal, for example -419 becomes "-41.9" and -600
// becomes "-60.0".
QString Tenths(double tenths)
{
    return QString::number(tenths / 10.0, 'f', 1);
}

} // namespace

// For each test function the fixture holds a fresh page over a store filled from Fixture(). The
// page reads the time through now_, so a test moves the clock by changing that field.
class TestHistoryPage : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<HistoryPage> page_;
    std::vector<HistorySample> samples_;
    // Read by the clock lambda given to the page. Raising it stands in for time passing without
    // waiting.
    qint64 now_ = kNow;

    QCustomPlot* Plot() const { return page_->findChild<QCustomPlot*>("HistoryPlot"); }
    QTableWidget* Stats() const { return page_->findChild<QTableWidget*>("HistoryStatsTable"); }
    // setCurrentIndex alone does not emit activated, because QComboBox emits that only for a
    // user's choice. The signal is emitted by hand so the page reacts as if the user had picked
    // the range.
    void Choose(int range)
    {
        auto* box = page_->findChild<QComboBox*>("HistoryRangeBox");
        box->setCurrentIndex(range);
        emit box->activated(range);
    }
    // Collects the plot's items of one kind in the plot's own order. The tests rely on that order:
    // the limit lines come as -30 then -20, and the two warning rectangles are compared pairwise.
    template <typename Item> QList<Item*> Items() const
    {
        QList<Item*> items;
        for (int i = 0; i < Plot()->itemCount(); ++i)
            if (auto* item = qobject_cast<Item*>(Plot()->item(i)))
                items << item;
        return items;
    }

private slots:
    void init()
    {
        now_ = kNow;
        // The store file is named after the running test function, so functions do not see each
        // other's samples in the shared temporary folder.
        store_ = std::make_unique<HistoryStore>(dir_.filePath(QTest::currentTestFunction()));
        samples_ = Fixture();
        QVERIFY(store_->Append(samples_));
        page_ = std::make_unique<HistoryPage>(*store_, nullptr, [this] { return now_; });
        // The limits and the Celsius unit arrive before the page is shown, so the first drawing
        // already carries the evaporator's limits and "°C" labels.
        page_->OnStatusEvaluated(Limits(true));
        page_->resize(900, 500);
        page_->show();
        // Waits for the window to be exposed. The axis rect width in the decimation bound and the
        // pixel position in the tooltip test depend on the real laid-out geometry.
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    void cleanup()
    {
        // The page is destroyed before the store it was built on.
        page_.reset();
        store_.reset();
    }

    void RangesShowTheirSpanAndStats_data()
    {
        // The range column is the index in HistoryRangeBox, and the span is that range's length in
        // milliseconds. Rows follow the box's order from 10 min (0) to 1 year (6).
        QTest::addColumn<int>("range");
        QTest::addColumn<qint64>("span");
        QTest::newRow("10 min") << 0 << 10 * 60'000LL;
        QTest::newRow("1 h") << 1 << 3'600'000LL;
        QTest::newRow("6 h") << 2 << 6 * 3'600'000LL;
        QTest::newRow("24 h") << 3 << 24 * 3'600'000LL;
        QTest::newRow("7 days") << 4 << 7 * 86'400'000LL;
        QTest::newRow("30 days") << 5 << 30 * 86'400'000LL;
        QTest::newRow("1 year") << 6 << 365 * 86'400'000LL;
    }
    void RangesShowTheirSpanAndStats()
    {
        QFETCH(int, range);
        QFETCH(qint64, span);
        Choose(range);
        QCOMPARE(page_->ShownTo(), kNow);
        QCOMPARE(page_->ShownFrom(), kNow - span);
        // The plot's keys are seconds since the epoch while the page reports milliseconds, hence
        // the division by 1000.
        QCOMPARE(Plot()->xAxis->range().lower, double(kNow - span) / 1000);
        QCOMPARE(Plot()->xAxis->range().upper, double(kNow) / 1000);
        // The table holds the evaporator's figures over exactly the shown samples.
        const Expected e = Evaporator(samples_, kNow - span, kNow);
        // Column 1 is the minimum, 2 the mean and 3 the maximum. Rows are indexed by the same
        // series constants as the graphs.
        QCOMPARE(Stats()->item(Sensor1, 1)->text(), Tenths(e.min));
        QCOMPARE(Stats()->item(Sensor1, 2)->text(), Tenths(e.sum / e.count));
        QCOMPARE(Stats()->item(Sensor1, 3)->text(), Tenths(e.max));
        // The front fan's mean over any range is 1500, the value the fixture's samples carry for
        // it.
        QCOMPARE(Stats()->item(FrontFan, 2)->text(), QString("1500"));
        QVERIFY(Stats()->isRowHidden(Sensor3)); // not fitted: no series at all
        QVERIFY(!Plot()->graph(Sensor3)->visible());
        // Never more points than two per column of the plot, whatever the range.
        QVERIFY(Plot()->graph(Sensor1)->dataCount() <= 2 * 2 * Plot()->axisRect()->width() + 8);
        const auto* graph = Plot()->graph(Sensor1);
        double lowest = 1e9;
        // NaN entries mark breaks in the line, so only real values take part in the minimum.
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            if (!std::isnan(it->value))
                lowest = std::min(lowest, it->value);
        // The 6 h and longer ranges contain the single -600 outlier, so thinning must keep -60.0
        // rather than average it away.
        QCOMPARE(lowest, e.min / 10); // the decimated curve keeps the extreme
    }

    void FahrenheitChosenRedrawsAtOnce()
    {
        Choose(1);
        const Expected e = Evaporator(samples_, kNow - 3'600'000, kNow);
        // No range is chosen again after the unit changes. The status event alone must refresh
        // both the table and the axis label.
        page_->OnStatusEvaluated(Limits(false));
        // Over the last hour the minimum is -41.9 °C, which gives -41.9 * 1.8 + 32 = -43.42, shown
        // as "-43.4".
        QCOMPARE(Stats()->item(Sensor1, 1)->text(), QString::number(e.min / 10 * 1.8 + 32, 'f', 1));
        QVERIFY(Stats()->item(Sensor1, 0)->text().endsWith("(°F)"));
        QCOMPARE(Plot()->yAxis->label(), QString("°F"));
    }

    void ToolTipGivesTheValuesUnderThePointer()
    {
        // Only in the shortest range does one pixel column map to roughly one sample, so the
        // pointer can land on the newest sample.
        Choose(0); // 10 min: one sample per few columns
        const HistorySample& newest = samples_.back();
        // The pixel column where the newest sample, at kNow, is drawn, found from its key in
        // seconds.
        const int x = int(Plot()->xAxis->coordToPixel(double(newest.msecs) / 1000));
        const QPoint at(x, Plot()->height() / 2);
        // A move with no button pressed, sent straight to the plot so it builds its tooltip
        // without a real pointer.
        QMouseEvent move(QEvent::MouseMove, at, Plot()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Plot(), &move);
        const QString tip = QToolTip::text();
        QVERIFY2(tip.contains(QString("Evaporator: %1 °C\n").arg(Tenths(newest.values[Sensor1]))),
                 qPrintable(tip));
        QVERIFY2(tip.contains("Front fan: 1500 rpm"), qPrintable(tip));
        QVERIFY2(tip.endsWith("State: Normal (normal)"), qPrintable(tip));
        // The tooltip opens with the sample's time in the short local date format. main sets the
        // time zone to UTC, so the expected text is the same on every machine.
        const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(newest.msecs),
                                                QLocale().dateFormat(QLocale::ShortFormat));
        QVERIFY2(tip.startsWith(when), qPrintable(tip));
    }

    void HiddenSeriesLeaveGraphAndTable()
    {
        QTableWidgetItem* water = Stats()->item(Sensor2, 0);
        QCOMPARE(water->text(), QString("Water (°C)"));
        QVERIFY(Plot()->graph(Sensor2)->visible());
        // Clearing the tick on the row's name cell is enough to hide the graph. The assertion
        // right after needs no other call.
        water->setCheckState(Qt::Unchecked);
        QVERIFY(!Plot()->graph(Sensor2)->visible());
        QCOMPARE(Stats()->item(Sensor2, 2)->text(), QString()); // its row stays, to tick again
        QCOMPARE(Stats()->item(Sensor1, 2)->text().isEmpty(), false);
        // The limits belong to the chosen sensor; hiding it takes them away.
        QCOMPARE(Items<QCPItemStraightLine>().size(), 2);
        Stats()->item(Sensor1, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(Items<QCPItemStraightLine>().size(), 0);
    }

    void LimitsGapsAndWarningPeriods()
    {
        // 6 h covers the whole fixture: the outlier, the warning and the gap.
        Choose(2); // 6 h
        QList<double> limits;
        for (auto* line : Items<QCPItemStraightLine>()) {
            QCOMPARE(line->pen().style(), Qt::DashLine);
            // Each limit line is horizontal, so point1's y is its height in degrees.
            limits << line->point1->coords().y();
        }
        QCOMPARE(limits, (QList<double>{-30, -20}));
        QList<QCPItemRect*> warnings;
        // Warning rectangles are recognised by their brush colour, with red 255 and green 165.
        // Other rectangles, if any, are left out.
        for (auto* rect : Items<QCPItemRect>())
            if (rect->brush().color().red() == 255 && rect->brush().color().green() == 165)
                warnings << rect;
        // One warning period, behind both the temperatures and the fans.
        QCOMPARE(warnings.size(), 2);
        // One rectangle per axis rect, temperatures and fans. They share the same time span and
        // sit on the "grid" layer, so the curves are drawn over them.
        QVERIFY(warnings[0]->clipAxisRect() != warnings[1]->clipAxisRect());
        QCOMPARE(warnings[1]->topLeft->coords(), warnings[0]->topLeft->coords());
        QCOMPARE(warnings[0]->layer()->name(), QString("grid"));
        // Allows a minute of slack at each end, since the page may place the period's edges on
        // thinned points rather than on exact sample times.
        QVERIFY(qAbs(warnings[0]->topLeft->coords().x() - double(kNow - 90 * 60'000) / 1000) < 60);
        QVERIFY(qAbs(warnings[0]->bottomRight->coords().x() - double(kNow - 80 * 60'000) / 1000) <
                60);
        // The gap breaks the line: no segment joins its two sides.
        const auto* graph = Plot()->graph(Sensor1);
        bool broken = false;
        // The gap's edges in plot seconds, from 40 to 30 minutes before kNow.
        const double from = double(kNow - 40 * 60'000) / 1000,
                     to = double(kNow - 30 * 60'000) / 1000;
        // A NaN within a minute of the gap shows the line is broken there. QCustomPlot draws no
        // segment across a NaN value.
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            if (it->key > from - 60 && it->key < to + 60 && std::isnan(it->value))
                broken = true;
        QVERIFY(broken);
        // No real value may lie more than a minute inside the gap, so nothing is drawn where no
        // sample was taken.
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            QVERIFY(!(it->key > from + 60 && it->key < to - 60 && !std::isnan(it->value)));
    }

    void FollowsLiveAndRestsWhileHidden()
    {
        Choose(0); // 10 min
        // Redraws counts the page's redraws. Only its difference from this starting value is
        // checked.
        const int before = page_->Redraws();
        now_ += kPoll;
        // -700 tenths is below the fixture's -419 low, so it becomes the 10 min minimum as soon as
        // the page takes it in.
        HistorySample next = MakeSample(now_, -700);
        QVERIFY(store_->Append(next));
        page_->OnSampleRecorded(next);
        // Exactly one redraw per recorded sample while the page is visible and following live.
        QCOMPARE(page_->Redraws(), before + 1);
        QCOMPARE(page_->ShownTo(), now_);
        QCOMPARE(Stats()->item(Sensor1, 1)->text(), QString("-70.0"));

        page_->hide();
        // Five samples at -80.0 arrive while the page is hidden. The store gets them, but the page
        // must not draw.
        for (int i = 0; i < 5; ++i) {
            now_ += kPoll;
            next = MakeSample(now_, -800);
            QVERIFY(store_->Append(next));
            page_->OnSampleRecorded(next);
        }
        QCOMPARE(page_->Redraws(), before + 1); // nothing drawn while hidden
        // Showing the page brings it up to date at once: the following checks run without waiting
        // and expect the newest time and the -80.0 minimum.
        page_->show();
        QCOMPARE(page_->ShownTo(), now_);
        QCOMPARE(Stats()->item(Sensor1, 1)->text(), QString("-80.0"));

        // Dragged into the past, the page stays there while samples come.
        Plot()->xAxis->setRange(double(now_ - 3'600'000) / 1000, double(now_ - 3'000'000) / 1000);
        QVERIFY(!page_->FollowsLive());
        const qint64 shownTo = page_->ShownTo();
        now_ += kPoll;
        page_->OnSampleRecorded(MakeSample(now_));
        QCOMPARE(page_->ShownTo(), shownTo);
        // The samples for the dragged span are read after a delay, hence QTRY. The span starts an
        // hour before now_ as it stood before the last poll.
        QTRY_COMPARE(page_->ShownFrom(), now_ - kPoll - 3'600'000); // read again after the drag
    }

    void CsvOfTheShownRange()
    {
        // A separate small store, so the expected file can be written out byte for byte.
        HistoryStore small(dir_.filePath("small.sqlite"));
        HistorySample a = MakeSample(kNow - 6000, -401);
        HistorySample b = MakeSample(kNow - 3000, -399);
        // A missing reading becomes an empty field, as the rear fan's column in the second data
        // row shows.
        b.values[RearFan] = kNoValue;
        b.level = 2;
        // The name contains a comma, so its header cell is quoted.
        b.sensorNames[2] = "Pump, top";
        // 55 tenths, written as 5.5 in the Pump column of the second data row.
        b.values[Sensor3] = 55;
        HistorySample c = MakeSample(kNow, -400);
        c.sensorNames = b.sensorNames;
        c.sensorNames[2] = "N/A"; // unplugged at the end: the range still names it
        // The first sample is twenty minutes old, outside the 10 min range, so the file holds a
        // header and exactly three rows.
        QVERIFY(small.Append(std::vector<HistorySample>{MakeSample(kNow - 20 * 60'000), a, b, c}));
        HistoryPage page(small, nullptr, [] { return kNow; });
        page.resize(600, 400);
        page.show();
        page.findChild<QComboBox*>("HistoryRangeBox")->setCurrentIndex(0);
        emit page.findChild<QComboBox*>("HistoryRangeBox")->activated(0);
        const QString path = dir_.filePath("export.csv");
        // ExportCsv returns on starting the export. Its outcome arrives later through
        // exportFinished, whose first argument is true on success.
        QSignalSpy finished(&page, &HistoryPage::exportFinished);
        QVERIFY(page.ExportCsv(path));
        // The progress dialog exists as soon as the export starts.
        QVERIFY(page.findChild<QDialog*>("HistoryExportProgress"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), true);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Times are written in ISO form with a Z suffix and the state code before the level's
        // name. Level 2 is written "warning" and 1 "normal".
        QCOMPARE(file.readAll(),
                 QByteArray("Time,Evaporator (\xC2\xB0"
                            "C),Water (\xC2\xB0"
                            "C),\"Pump, top (\xC2\xB0"
                            "C)\",Front fan (rpm),Rear fan (rpm),CPU load (%),CPU speed (MHz),"
                            "State,Level\n"
                            "2026-03-30T23:59:54Z,-40.1,25.1,,1500,1200,37,3600,1,normal\n"
                            "2026-03-30T23:59:57Z,-39.9,25.1,5.5,1500,,37,3600,1,warning\n"
                            "2026-03-31T00:00:00Z,-40.0,25.1,,1500,1200,37,3600,1,normal\n"));
        // The progress dialog goes away once the export ends.
        QTRY_VERIFY(!page.findChild<QDialog*>("HistoryExportProgress"));
        // A folder that cannot be written: told on the page, nothing written.
        QVERIFY(page.ExportCsv(dir_.filePath("missing/export.csv")));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished[1][0].toBool(), false);
        QVERIFY(page.findChild<QLabel*>("HistoryNotice")->text().contains("could not be exported"));
    }

    void LayoutAtTwoSizes_data()
    {
        QTest::addColumn<QSize>("size");
        // Checks the layout at a small starting size and at a large one.
        QTest::newRow("the window's first size") << QSize(570, 300);
        QTest::newRow("enlarged") << QSize(1100, 700);
    }
    void LayoutAtTwoSizes()
    {
        QFETCH(QSize, size);
        page_->resize(size);
        Choose(0);
        // Waits until the resize has been applied before measuring anything.
        QTRY_COMPARE(page_->size(), size);
        // Every column and every shown row of the table in view, with no scroll bar.
        QTableWidget* table = Stats();
        const QRect view = table->viewport()->rect();
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        QVERIFY(!table->verticalScrollBar()->isVisible());
        // The last column must end inside the viewport, so no column is cut off.
        const int last = table->columnCount() - 1;
        QVERIFY2(table->columnViewportPosition(last) + table->columnWidth(last) <= view.width(),
                 qPrintable(QString::number(view.width())));
        // CpuSpeed is the lowest row checked, so every row down to it must fit within the
        // viewport's height.
        QVERIFY(table->rowViewportPosition(CpuSpeed) + table->rowHeight(CpuSpeed) <= view.height());
        QVERIFY(table->geometry().bottom() < page_->height());
        // The plot takes the width the table leaves, less at most 40 pixels for margins.
        QVERIFY(Plot()->width() >= size.width() - table->width() - 40);
        // Two areas, one time axis: dragging the fans' moves the temperatures' too.
        QCOMPARE(Plot()->axisRectCount(), 2);
        QCPAxisRect* fans = Plot()->axisRect(1);
        QCPAxis* fanTime = fans->axis(QCPAxis::atBottom);
        // The fans' area has its own bottom axis, but its range must match the temperatures' time
        // axis.
        QCOMPARE(fanTime->range(), Plot()->xAxis->range());
        QCOMPARE(Plot()->graph(FrontFan)->valueAxis(), fans->axis(QCPAxis::atLeft));
        QCOMPARE(Plot()->graph(Sensor1)->valueAxis(), Plot()->yAxis);
        QCOMPARE(fans->left(), Plot()->axisRect()->left());
        // Moves the fans' time axis two minutes into the past. The temperatures' axis follows, and
        // the page stops following live.
        fanTime->moveRange(-120);
        QCOMPARE(Plot()->xAxis->range(), fanTime->range());
        QVERIFY(!page_->FollowsLive());
        // The rpm axis starts at standstill whatever the noise.
        const QCPRange rpm = fans->axis(QCPAxis::atLeft)->range();
        QCOMPARE(rpm.lower, 0.0);
        // The fans run at 1500 and 1200 rpm, so the upper bound has to lie between the fastest fan
        // and 2500.
        QVERIFY(rpm.upper >= 1500 && rpm.upper <= 2500);
        // The whole name of the chosen sensor in the limits box.
        auto* limitsOf = page_->findChild<QComboBox*>("HistoryLimitSensorBox");
        QVERIFY(limitsOf->width() >= limitsOf->fontMetrics().horizontalAdvance("Evaporator"));
    }

    void NamesHoldAcrossRanges()
    {
        // Named "Ambient" and "Compressor" from a year ago; the compressor's sensor unplugged
        // (its name "N/A") for the last hour, the ambient one renamed at no time since.
        HistoryStore store(dir_.filePath("names.sqlite"));
        std::vector<HistoryPoint> minutes;
        // One minute point per hour from 300 to 3 days ago, each on a whole-minute time. This is
        // the only data where Sensor3 carries a value before the named sample.
        for (qint64 t = kNow - 300 * 86'400'000LL; t < kNow - 3 * 86'400'000LL; t += 3'600'000) {
            HistoryPoint minute = PointOf(MakeSample(t - t % 60'000));
            // Gives Sensor3 a value in every minute, so it counts as present wherever these
            // minutes fall in range.
            minute.min[Sensor3] = minute.mean[Sensor3] = minute.max[Sensor3] = 600;
            minutes.push_back(minute);
        }
        QVERIFY(store.WriteMinutes(minutes));
        HistorySample named = MakeSample(kNow - 2 * 3'600'000LL);
        named.sensorNames = {"Evaporator", "Ambient", "Compressor", "N/A", "N/A"};
        named.values[Sensor3] = 600;
        // Later on, Sensor2's name is empty and Sensor3's is "N/A". The page must keep the earlier
        // names "Ambient" and "Compressor".
        HistorySample later = MakeSample(kNow - 3'600'000LL + 3000);
        later.sensorNames = {"Evaporator", "", "N/A", "N/A", "N/A"};
        HistorySample newest = MakeSample(kNow);
        newest.sensorNames = later.sensorNames;
        QVERIFY(store.Append(std::vector<HistorySample>{named, later, newest}));
        // The names table is older than the minutes: the names given later name them too.
        HistoryPage page(store, nullptr, [] { return kNow; });
        page.resize(900, 500);
        page.show();
        auto* range = page.findChild<QComboBox*>("HistoryRangeBox");
        auto* table = page.findChild<QTableWidget*>("HistoryStatsTable");
        auto* limitsOf = page.findChild<QComboBox*>("HistoryLimitSensorBox");
        // Walks the ranges 1 year, 30 days, 6 h and 10 min, so the names are checked both over
        // minute data and over recent samples.
        for (int index : {6, 5, 2, 0}) {
            range->setCurrentIndex(index);
            emit range->activated(index);
            const QString shown = range->currentText();
            QCOMPARE(table->item(Sensor2, 0)->text(), QString("Ambient (°C)"));
            // The 6 h range reaches the named sample from two hours ago, where Sensor3 reads 600.
            // The 10 min range holds only samples without it.
            QCOMPARE(page.SeriesPresent(Sensor3), index >= 2);
            QCOMPARE(table->isRowHidden(Sensor3), index < 2);
            if (index >= 2)
                QCOMPARE(table->item(Sensor3, 0)->text(), QString("Compressor (°C)"));
            QVERIFY2(table->isRowHidden(Sensor4) && table->isRowHidden(Sensor5), qPrintable(shown));
            QStringList offered;
            for (int i = 0; i < limitsOf->count(); ++i)
                offered << limitsOf->itemText(i);
            // The limits box offers only the sensors that are present in the shown range.
            QCOMPARE(offered, index >= 2 ? QStringList({"Evaporator", "Ambient", "Compressor"})
                                         : QStringList({"Evaporator", "Ambient"}));
        }
    }

    void CancelledExportLeavesNoFile()
    {
        HistoryStore store(dir_.filePath("year.sqlite"));
        std::vector<HistoryPoint> minutes;
        // Sixty days of minutes, 86,400 points, so the export runs long enough to be cancelled.
        for (qint64 t = kNow - 60 * 86'400'000LL; t < kNow; t += 60'000)
            minutes.push_back(PointOf(MakeSample(t)));
        QVERIFY(store.WriteMinutes(minutes));
        HistoryPage page(store, nullptr, [] { return kNow; });
        page.show();
        auto* range = page.findChild<QComboBox*>("HistoryRangeBox");
        // The 1 year range covers all sixty days.
        range->setCurrentIndex(6);
        emit range->activated(6);
        QDir folder(dir_.filePath("cancelled"));
        QVERIFY(folder.mkpath("."));
        QSignalSpy finished(&page, &HistoryPage::exportFinished);
        QVERIFY(page.ExportCsv(folder.filePath("year.csv")));
        // A second export is refused while the first is still running.
        QVERIFY(!page.ExportCsv(folder.filePath("second.csv"))); // one at a time
        auto* progress = page.findChild<QDialog*>("HistoryExportProgress");
        QVERIFY(progress && progress->isVisible());
        // Rejecting the progress dialog is the Cancel action.
        progress->reject(); // Cancel
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QVERIFY(page.findChild<QLabel*>("HistoryNotice")->text().contains("cancelled"));
        // The folder must be empty, hidden files included, so a cancelled export leaves nothing
        // partly written.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
        // Done in full, the same export holds every minute.
        QVERIFY(page.ExportCsv(folder.filePath("year.csv")));
        // Writing every minute can take long, hence a 30 s limit instead of the default.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30'000);
        QCOMPARE(finished[1][0].toBool(), true);
        QFile file(folder.filePath("year.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        qsizetype lines = 0;
        while (!file.atEnd()) {
            file.readLine();
            ++lines;
        }
        // One line per minute plus the header.
        QCOMPARE(lines, qsizetype(minutes.size()) + 1);
    }
};

int main(int argc, char** argv)
{
    // Times in the export are local with their offset: the test runs in UTC.
    qputenv("TZ", "UTC");
    tzset();
    QApplication app(argc, argv);
    TestHistoryPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history_page.moc"
