// The History tab in the real window on the simulated unit: after the other tabs, fed by
// every status evaluation into the file beside the logs; its page, a module, is loaded only
// when the tab is first shown.
#include "app/WindowFixture.h"
#include "history/HistoryStore.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace koldan;

class TestHistoryTab : public QObject {
    Q_OBJECT

private slots:
    void TabRecordsEveryEvaluationAndRestsWhileHidden()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        window.Session().PollTimer().stop(); // the polls are driven here: a point each
        auto* tabs = Find<QTabWidget>(form, "Tabs");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{"System", "Setup", "Display", "Misc.", "History"}));
        QWidget* tab = tabs->widget(4);

        QSignalSpy evaluated(&window.Session(), &UnitSession::evaluated);
        for (int poll = 0; poll < 3; ++poll) {
            QTest::qWait(5); // each answer at a time of its own
            QVERIFY(Poll(form));
        }
        QCOMPARE(evaluated.size(), 3);
        QVERIFY(!tab->findChild<QWidget*>("HistoryPage")); // another tab shown: nothing loaded

        const QString path =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/History.sqlite";
        history::HistoryStore reader(path);
        std::vector<history::HistoryPoint> points;
        reader.Read(0, std::numeric_limits<qint64>::max(),
                    [&](const history::HistoryPoint& p) { points.push_back(p); });
        QCOMPARE(points.size(), std::size_t(4)); // the start-up's own read, then the polls
        const auto last = evaluated.last()[0].value<StatusSnapshot>();
        QCOMPARE(points.back().mean[history::Sensor1], double(last.sensors[0].tenthsCelsius));
        QCOMPARE(points.back().msecs, last.lastAnswer.toMSecsSinceEpoch());
        QCOMPARE(reader.SensorNamesAt(points.back().msecs)[0], QString("Evaporator"));

        tabs->setCurrentIndex(4);
        QWidget* page = tab->findChild<QWidget*>("HistoryPage");
        QVERIFY2(page, qPrintable(tab->findChild<QLabel*>() ? tab->findChild<QLabel*>()->text()
                                                            : QString()));
        auto redraws = [page] {
            int count = -1;
            QMetaObject::invokeMethod(page, "Redraws", Q_RETURN_ARG(int, count));
            return count;
        };
        QVERIFY(redraws() >= 1);
        // The window opens at the size its other pages ask for: this one asks for no more.
        QSize others;
        for (int i = 0; i < 4; ++i)
            others = others.expandedTo(tabs->widget(i)->sizeHint());
        QCOMPARE(page->sizeHint().boundedTo(others), page->sizeHint());
        // Made on showing, and at once at its full size: its first drawing is a real one.
        auto* plot = page->findChild<QWidget*>("HistoryPlot");
        QVERIFY(plot && plot->isVisible());
        QVERIFY(plot->width() > 300);
        auto* stats = page->findChild<QTableWidget*>("HistoryStatsTable");
        double sum = 0;
        for (const auto& p : points)
            sum += p.mean[history::Sensor1];
        QCOMPARE(stats->item(history::Sensor1, 2)->text(),
                 QString::number(sum / (10.0 * double(points.size())), 'f', 1)); // their mean
        const int shown = redraws();
        QTest::qWait(5);
        QVERIFY(Poll(form));
        QTRY_COMPARE(redraws(), shown + 1); // follows live while shown
    }

    void WindowGrowsAndKeepsItsSizeAndPlace()
    {
        QSettings own(QStringLiteral("Arvenic"), QCoreApplication::applicationName());
        own.remove(QStringLiteral("Window"));
        QSize first;
        int firstPlotWidth = 0;
        {
            WindowFixture window;
            MainWindow& form = *window.form;
            QVERIFY(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
            QVERIFY(form.maximumWidth() > 2000 && form.maximumHeight() > 2000);
            first = form.size();
            QCOMPARE(first, form.sizeHint()); // the first start: today's size
            auto* tabs = Find<QTabWidget>(form, "Tabs");
            const int history = tabs->indexOf(Find<QWidget>(form, "HistoryTab"));
            QVERIFY(history > 0);
            tabs->setCurrentIndex(history);
            auto* plot = tabs->widget(history)->findChild<QWidget*>("HistoryPlot");
            QVERIFY(plot);
            QTRY_VERIFY(plot->isVisible());
            firstPlotWidth = plot->width();
            form.resize(1100, 750);
            QTRY_VERIFY(plot->width() > firstPlotWidth + 400); // the room goes to the graph
            // The System page keeps its arrangement: its own size, not stretched.
            tabs->setCurrentIndex(0);
            QWidget* system =
                tabs->widget(0)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0);
            QVERIFY(system);
            QTRY_COMPARE(system->size(), system->sizeHint());
        }
        // Kept in the program's own file, and given back at the next start.
        own.sync();
        QVERIFY(own.contains(QStringLiteral("Window/geometry")));
        WindowFixture again;
        QCOMPARE(again.form->size(), QSize(1100, 750));
    }
};

QTEST_MAIN(TestHistoryTab)
#include "tst_history_tab.moc"
