// The unit's front panel: line 2 composed from live values, line 1 alternating, and what
// the simulated unit receives.
#include "app/FrontPanelWindow.h"
#include "app/WindowFixture.h"
#include "display/DisplayLine2.h"
#include "monitor/CPUThread.h"
#include "settings/RegistryValue.h"
#include "settings/SettingsKey.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <thread>

using namespace koldan;

using Parameters = std::array<int, 3>;

namespace {

// Walks the recorded frames from the newest back and returns the 16 text bytes, which start at
// offset 3, of the latest 28-byte frame carrying the given packet number. It returns an empty
// array when no such frame was sent.
QByteArray SentLine(const SimulatedUnit& unit, std::uint8_t number)
{
    const auto frames = unit.Frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->size() == 28 && (*it)[1] == number)
            return QByteArray(reinterpret_cast<const char*>(it->data()) + 3, 16);
    return {};
}

QString Stored(const char* name)
{
    // A new QSettings is opened on each call, so the value is read from the INI file at that
    // moment.
    return QSettings(SettingsKey::Location(), QSettings::IniFormat).value(name).toString();
}

} // namespace

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    // Removing the settings file makes each test start without stored choices, so one test's
    // stored values never reach the next.
    void init() { QFile::remove(SettingsKey::Location()); }

    void line2_data()
    {
        QTest::addColumn<Parameters>("parameters");
        QTest::addColumn<int>("evaporator");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<int>("load");
        QTest::addColumn<char>("letter");
        QTest::addColumn<QByteArray>("line");
        // Row one shows what the indices stand for: 5 gives "1400MHz", 6 gives "35%" and 0 gives
        // the evaporator's "-45" with its mark. In the Fahrenheit row, -45 °C becomes -45 × 9/5 +
        // 32 = -49.
        const Parameters standard{5, 6, 0};
        QTest::newRow("16 characters")
            << standard << -45 << true << 35 << 'E' << QByteArray("1400MHz 35% -45\xDF");
        QTest::newRow("17 characters")
            << standard << -45 << true << 100 << 'W' << QByteArray("1400MHz 100% -45\xB2");
        QTest::newRow("all blank")
            << Parameters{7, 7, 7} << -45 << true << 35 << 'E' << QByteArray(14, ' ');
        QTest::newRow("fahrenheit")
            << Parameters{0, 7, 7} << -45 << false << 35 << 'E' << QByteArray("-49\xDF          ");
        QTest::newRow("absent sensor")
            << Parameters{3, -1, -1} << -45 << true << 35 << 'E' << QByteArray("-99\xDF  ");
        QTest::newRow("no mark") << Parameters{0, 6, -1} << -45 << true << 35 << 'X'
                                 << QByteArray("-45 35% ");
    }
    void line2()
    {
        QFETCH(Parameters, parameters);
        QFETCH(int, evaporator);
        QFETCH(bool, celsius);
        QFETCH(int, load);
        QFETCH(char, letter);
        QFETCH(QByteArray, line);
        DisplayLine2Values values;
        values.parameters = parameters;
        // Index 3 holds -99, the value the "absent sensor" row picks with parameter 3.
        values.temperatures = {evaporator, 20, 20, -99, 20};
        values.useCelsius = celsius;
        values.displayTypeLetter = static_cast<std::uint8_t>(letter);
        values.speed = 1400;
        values.load = load;
        QCOMPARE(ComposeLine2(values), line);
    }

    void line2ReachesTheUnitAtEachDataTickAndParameterChange()
    {
        // The window is never shown: the monitor measures the clock once and then rests.
        WindowFixture window(true, false);
        MainWindow& form = *window.form;
        UnitSession& session = window.Session();
        session.Line1Timer().stop(); // only the poll writes to the display here
        QTRY_VERIFY(session.CPUSpeed > 0);
        // The -450 tenths forced on sensor 1 show as "-45" on the display.
        window.unit->ForceTemperatureTenths(1, -450);
        QVERIFY(Poll(form));
        const QByteArray speed = QByteArray::number(session.CPUSpeed.load());
        QVERIFY(SentLine(*window.unit, 7).startsWith(speed + "MHz "));
        QCOMPARE(window.unit->Frames().back(), (std::vector<std::uint8_t>{1, 1, 4}));

        // Clearing the recording means SentLine only finds frames caused by the parameter change
        // below.
        window.unit->ClearRecording();
        Choose(Find<QComboBox>(form, "DispParam1"), 0);
        QVERIFY(window.Settings().Pending(ChangeGroup::DisplayParams));
        QVERIFY(Settle(form));
        QCOMPARE(SentLine(*window.unit, 7).left(4), QByteArray("-45\xDF")); // unit type 'E'
        // The choice reaches the settings file only through WriteChanges; until then it is just
        // pending.
        QVERIFY(WriteChanges(form));
        QCOMPARE(Stored("Param1Index"), EncodeInteger(0));
    }

    void line1AlternatesAndStoresBothTexts()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        DisplayComposer& display = window.Session().Display();
        display.Line1Timer().stop(); // the alternation is driven here, tick by tick
        window.unit->ClearRecording();
        // Each tick sends the other text, padded to 16 characters for the unit, and stores both
        // texts unpadded.
        display.OnLine1Tick();
        QVERIFY(Settle(form));
        QCOMPARE(window.unit->DisplayLine1(), std::string("Speed Load Temp "));
        QCOMPARE(Stored("DisplayLine1P"), QString("Speed Load Temp"));
        QCOMPARE(Stored("DisplayLine1S"), QString("Quorvel"));
        display.OnLine1Tick();
        QVERIFY(Settle(form));
        QCOMPARE(window.unit->DisplayLine1(), std::string("Quorvel         "));
        display.OnLine1Tick();
        QVERIFY(Settle(form));
        QCOMPARE(window.unit->DisplayLine1(), std::string("Speed Load Temp "));
    }

    void typedPrimaryTextIsSentOnTheNextTick()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        DisplayComposer& display = window.Session().Display();
        display.Line1Timer().stop(); // only the write-changes tick sends line 1 here
        auto* primary = Find<QComboBox>(form, "PrimaryTextComboBox");
        QLineEdit* edit = primary->lineEdit();
        edit->selectAll();
        // The edit keeps 16 characters, so the trailing '!' is dropped.
        QTest::keyClicks(edit, "SIXTEEN CHARS OK!"); // the 17th cannot be typed
        QCOMPARE(primary->currentText(), QString("SIXTEEN CHARS OK"));
        QVERIFY(window.Settings().Pending(ChangeGroup::PrimaryText));
        const bool showPrimaryNext = display.PrimaryNext();
        // Writing the typed text sends it at once, yet PrimaryNext is the same afterwards, so the
        // alternation is not shifted.
        QVERIFY(WriteChanges(form));
        QCOMPARE(window.unit->DisplayLine1(), std::string("SIXTEEN CHARS OK"));
        QCOMPARE(display.PrimaryNext(), showPrimaryNext);
    }

    void neverStopsLine1UntilTheNextStart()
    {
        {
            WindowFixture window;
            auto* interval = Find<QComboBox>(*window.form, "DispLine1Int");
            QTimer& line1 = window.Session().Line1Timer();
            Choose(interval, 7);
            QVERIFY(!line1.isActive());
            QCOMPARE(Stored("Display Update Interval"), EncodeInteger(7));
            Choose(interval, 3);
            QCOMPARE(line1.interval(), 60000);
            QVERIFY(!line1.isActive());
        }
        WindowFixture restarted;
        QCOMPARE(Find<QComboBox>(*restarted.form, "DispLine1Int")->currentText(), QString("1 Min"));
        QCOMPARE(restarted.Session().Line1Timer().interval(), 60000);
        QVERIFY(restarted.Session().Line1Timer().isActive());
    }

    void frontPanelDrawsTheDegreeMarks()
    {
        FrontPanelWindow panel;
        panel.ShowLines("Quorvel         ", "1400MHz 35% -45\xDF");
        QCOMPARE(panel.Line1(), QString("Quorvel         "));
        QCOMPARE(panel.Line2(), QString::fromUtf8("1400MHz 35% -45°"));
    }

    // The simulated unit tells of a change on the exchange thread: the panel's labels change
    // on the panel's own thread only.
    void frontPanelTakesLinesFromAnotherThread()
    {
        FrontPanelWindow panel;
        // The join returns before the panel handles the lines, so its label is still blank.
        // QTRY_COMPARE runs the event loop until the queued update arrives.
        std::thread([&panel] { panel.ShowLines("Quorvel         ", "-45\xDF"); }).join();
        QCOMPARE(panel.Line1(), QString(16, ' '));
        QTRY_COMPARE(panel.Line1(), QString("Quorvel         "));
        QCOMPARE(panel.Line2(), QString::fromUtf8("-45°"));
    }

    // Beside the main window and inside the screen, never over the window's title bar; a
    // window centred without room on either side moves over once to make it.
    void frontPanelGoesBesideTheWindow_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("placed"); // (-1, -1): no room beside it
        // Where the window would go to make room; (-1, -1): the screen is too narrow.
        QTest::addColumn<QPoint>("windowTo");
        const QPoint none(-1, -1);
        // A 300 x 200 panel on a 1024 x 768 screen.
        QTest::newRow("room on the right")
            << QRect(0, 0, 584, 500) << QPoint(600, 0) << QPoint(62, 0);
        QTest::newRow("room on the left only")
            << QRect(600, 40, 400, 300) << QPoint(284, 40) << QPoint(154, 40);
        QTest::newRow("centred, no room") << QRect(220, 221, 585, 410) << none << QPoint(61, 221);
        QTest::newRow("wider than the screen allows") << QRect(100, 0, 800, 600) << none << none;
        QTest::newRow("low on the screen")
            << QRect(0, 700, 584, 300) << QPoint(600, 568) << QPoint(62, 700);
        QTest::newRow("off the top")
            << QRect(10, -50, 500, 300) << QPoint(526, 0) << QPoint(104, -50);
    }
    // The panel goes 16 px beside the window: 584 + 16 = 600. Its y is kept within the screen, so
    // 700 becomes 768 − 200 = 568 and -50 becomes 0. windowTo centres the window, the gap and the
    // panel: for row one, (1024 − (584 + 16 + 300)) / 2 = 62. An 800-wide window needs 1116 px and
    // gets none.
    void frontPanelGoesBesideTheWindow()
    {
        QFETCH(QRect, window);
        QFETCH(QPoint, placed);
        QFETCH(QPoint, windowTo);
        const QSize panel(300, 200);
        const QRect screen(0, 0, 1024, 768);
        QCOMPARE(PlaceBeside(window, panel, screen).value_or(QPoint(-1, -1)), placed);
        QCOMPARE(MakeRoomBeside(window, panel, screen).value_or(QPoint(-1, -1)), windowTo);
    }
};

QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
