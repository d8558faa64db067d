// The user's settings: what a first start shows, what survives a restart, how edits reach
// the settings file and the unit, and what bad stored values do.
#include "app/WindowFixture.h"
#include "common/DiskRoom.h"
#include "settings/FanModes.h"
#include "settings/RegistryValue.h"
#include "settings/SettingsKey.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace koldan;

namespace {

// Opens the settings file directly in the library's INI form, past SettingsKey, so a test sees
// each value as its raw stored string, such as "dword:fffffff6" for -10. Each call builds a fresh
// object and so reads the file as it stands at that moment.
QSettings RawSettings()
{
    return QSettings(SettingsKey::Location(), QSettings::IniFormat);
}

// A unit with sensors 2 to 5 all fitted.
void AllSensorsFitted(SimulatedUnit& unit)
{
    // Passed to the fixture as its set-up step: each of these sensors is given a reading of 250
    // tenths, so the unit reports it and the start-up read does not mark it absent.
    for (int sensor = 3; sensor <= 5; ++sensor)
        unit.ForceTemperatureTenths(sensor, 250);
}

// A store that renames a new file over the old one changes this number, one that leaves the file
// alone does not. The stat result is not checked: for a missing file the zero-initialised struct
// gives 0.
ino_t Inode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// Every packet 03 written to the unit, oldest first, whole.
std::vector<std::vector<std::uint8_t>> FanWrites(const SimulatedUnit& unit)
{
    // Keeps 28-byte frames with packet number 3 in byte 1 and the data marker in byte 2. The frame
    // built in fanAndBootEditsWaitForTheUnitsRecord shows the count: 3 leading bytes, 24 data
    // bytes and the end byte.
    std::vector<std::vector<std::uint8_t>> writes;
    for (const auto& frame : unit.Frames())
        if (frame.size() == 28 && frame[1] == 3 && frame[2] == kDataMarker)
            writes.push_back(frame);
    return writes;
}

// Decodes only the newest fan write; with none at all it returns a default-constructed record, so
// field checks on it then fail instead of reading past an empty list.
FanBootRecord LastFanFrame(const SimulatedUnit& unit)
{
    const auto writes = FanWrites(unit);
    FanBootRecord fans;
    if (writes.empty())
        return fans;
    PacketData data;
    // Starts after the start byte, the packet number and the marker, and copies the kDataBytes
    // data bytes that follow them.
    std::copy_n(writes.back().begin() + 3, kDataBytes, data.begin());
    DecodeFanBoot(data, fans);
    return fans;
}

} // namespace

// window.messages holds the error boxes a start or a save shows, and the tests compare it word for
// word with the texts the user would read.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Runs before every slot, so each test starts with no settings file, as a first start does,
    // and no value stored by an earlier slot leaks into the next.
    void init() { QFile::remove(SettingsKey::Location()); }

    void valueEncoding()
    {
        // Integers are stored as "dword:" and eight hex digits of the 32-bit two's complement, so
        // -10 becomes fffffff6.
        QCOMPARE(EncodeInteger(-10), QString("dword:fffffff6"));
        QCOMPARE(DecodeInteger("dword:fffffff6"), std::optional<int>(-10));
        // A value that is plain text, not typed, reads as no integer, so a word where a number
        // belongs is a wrong type rather than zero.
        QCOMPARE(DecodeInteger("Higher"), std::nullopt);
        QCOMPARE(DecodeText(EncodeText("dword:00000001")),
                 std::optional<QString>("dword:00000001"));
        // The same string read raw as text is refused, while it survives a round trip through
        // EncodeText, so a typed number is never taken for text.
        QCOMPARE(DecodeText("dword:00000001"), std::nullopt);
        // The eight bytes include 00, fe and ff, checking that binary encoding keeps every byte
        // value and not just printable ones.
        const QByteArray date("\x00\x01\xfe\xff\x10\x20\x30\x40", 8);
        QCOMPARE(DecodeBinary(EncodeBinary(date)), std::optional<QByteArray>(date));
        QCOMPARE(DecodeBinary("hex:zz"), std::nullopt);
        // A stored number is its hex digits and nothing else.
        for (const char* damaged : {"dword:+000000a", "dword: 000000a", "dword:0x00000a"})
            QCOMPARE(DecodeInteger(damaged), std::nullopt);
        // Upper-case hex digits are accepted on reading, though EncodeInteger writes lower case,
        // as -10 shows.
        QCOMPARE(DecodeInteger("dword:0000000A"), std::optional<int>(10));
        // Binary values follow the same rule as numbers: a blank or a sign among the digits makes
        // the whole value unreadable.
        QCOMPARE(DecodeBinary("hex: 1"), std::nullopt);
        QCOMPARE(DecodeBinary("hex:+1,02"), std::nullopt);
    }

    void firstStartShowsTheDefaultsAndWritesNothing()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        // The alternation stores its texts on its own: only the write-changes tick is watched.
        window.Session().Line1Timer().stop();
        // A first start with no file must show no error box.
        QVERIFY(window.messages.isEmpty());
        const SensorRecords& sensors = window.Session().Sensors();
        // Only the first sensor has a fixed name, a Higher comparison and -10 as its warning;
        // sensors 2 to 5 share 5, 0 and Lower.
        QCOMPARE(sensors[0].name, QString("Evaporator"));
        QVERIFY(sensors[0].higher);
        QCOMPARE(sensors[0].warningLimit, -10);
        QCOMPARE(sensors[0].shutdownLimit, 0);
        for (int i = 1; i < 5; ++i) {
            const QString n = QString::number(i + 1);
            QCOMPARE(sensors[i].number, i + 1);
            QCOMPARE(sensors[i].warningLimit, 5);
            QCOMPARE(sensors[i].shutdownLimit, 0);
            QVERIFY(!sensors[i].higher);
            QCOMPARE(Find<QComboBox>(form, "Par" + n + "HighLow")->currentText(), QString("Lower"));
            // The start-up's read is evaluated at once: a sensor the unit reports absent
            // shows so.
            QCOMPARE(Find<QComboBox>(form, "SetupSensorComboBox" + n)->currentText(),
                     sensors[i].name == "N/A" ? QString("N/A") : QString("Optional"));
        }
        // Boot index 33 is the default, shown as "-33" while Celsius is selected.
        QCOMPARE(Find<QComboBox>(form, "BootTempComboBox")->currentText(), QString("-33"));
        QVERIFY(window.Settings().UseCelsius());
        QVERIFY(Find<QRadioButton>(form, "CelsiusRadioButton")->isChecked());
        QCOMPARE(Find<QComboBox>(form, "DispLine1Int")->currentText(), QString("5 Sec"));
        // The "5 Sec" entry maps to a 5000 ms interval on the alternation timer.
        QCOMPARE(window.Session().Line1Timer().interval(), 5000);
        QCOMPARE(Find<QComboBox>(form, "DispParam1")->currentText(), QString("CPU Speed"));
        // A write-changes tick right after start must store nothing, since no group is pending;
        // the file check below proves the loaded defaults were not written back.
        QVERIFY(WriteChanges(form));
        QVERIFY(!QFileInfo::exists(SettingsKey::Location())); // nothing loaded is written back
        QVERIFY(!window.Settings().Pending(ChangeGroup::FanSettings));
        QVERIFY(!window.Settings().Pending(ChangeGroup::WarningLimits));
    }

    void editsSurviveARestart()
    {
        {
            // Both fixtures get AllSensorsFitted, so the unit reports the same sensors before and
            // after; the inner block destroys the first window before the second one reads the
            // file.
            WindowFixture window(true, true, AllSensorsFitted);
            MainWindow& form = *window.form;
            // Choosing a location enables the sensor's comparison field and shows its name in the
            // sensor's label.
            Choose(Find<QComboBox>(form, "SetupSensorComboBox3"), 3); // "Compressor"
            QVERIFY(Find(form, "Par3HighLow")->isEnabled());
            QVERIFY(!Find(form, "ShowSensor3")->isHidden());
            QCOMPARE(Find<QLabel>(form, "ShowSensor3")->text(), QString("Compressor"));
            // Index 0 is "Higher", as the restarted window shows.
            Choose(Find<QComboBox>(form, "Par3HighLow"), 0);
            Find<LimitEdit>(form, "Sensor3Alm")->setValue(45);
            Find<LimitEdit>(form, "Sensor3ShDn")->setValue(55);
            // Boot index 40 comes back as "-40".
            Choose(Find<QComboBox>(form, "BootTempComboBox"), 40);
            QVERIFY(WriteChanges(form));
            QVERIFY(window.messages.isEmpty());
            QVERIFY(window.Session().Sensors()[2].higher);
        }
        WindowFixture restarted(true, true, AllSensorsFitted);
        MainWindow& form = *restarted.form;
        const SensorRecords& sensors = restarted.Session().Sensors();
        QCOMPARE(Find<QComboBox>(form, "SetupSensorComboBox3")->currentText(),
                 QString("Compressor"));
        QCOMPARE(sensors[2].name, QString("Compressor"));
        QCOMPARE(Find<QComboBox>(form, "Par3HighLow")->currentText(), QString("Higher"));
        QVERIFY(sensors[2].higher);
        QCOMPARE(Find<LimitEdit>(form, "Sensor3Alm")->value(), 45);
        QCOMPARE(sensors[2].shutdownLimit, 55);
        QVERIFY(Find(form, "Sensor3Alm")->isEnabled());
        QCOMPARE(Find<QComboBox>(form, "BootTempComboBox")->currentText(), QString("-40"));
        // Sensor 4 was never given a location, so it stays "Optional" and its limit field stays
        // disabled.
        QCOMPARE(Find<QComboBox>(form, "SetupSensorComboBox4")->currentText(), QString("Optional"));
        QVERIFY(!Find(form, "Sensor4Alm")->isEnabled());
    }

    void severalEditsOfOneGroupAreStoredOnceWithTheLastValues()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        window.Session().Line1Timer().stop(); // it stores its texts on its own
        auto* field = Find<LimitEdit>(form, "Sensor3Alm");
        // Three edits of one field only mark the WarningLimits group pending; the one store that
        // follows writes 12, the last value.
        field->setValue(10);
        field->setValue(11);
        field->setValue(12);
        QVERIFY(window.Settings().Pending(ChangeGroup::WarningLimits));
        QVERIFY(WriteChanges(form));
        QVERIFY(!window.Settings().Pending(ChangeGroup::WarningLimits));
        QCOMPARE(RawSettings().value("Sensor3Warn").toString(), EncodeInteger(12));
        // Sensor 1's default -10 is in the file too although it was never edited: storing the
        // WarningLimits group writes all of its values.
        QCOMPARE(RawSettings().value("Sensor1Warn").toString(), EncodeInteger(-10));
        // Taken before a second tick; the same inode afterwards proves the file was not replaced.
        const ino_t written = Inode(SettingsKey::Location());
        QVERIFY(WriteChanges(form)); // nothing pending: nothing written
        QCOMPARE(Inode(SettingsKey::Location()), written);
    }

    void optionalKeepsTheStoredLocation()
    {
        {
            WindowFixture window(true, true, AllSensorsFitted);
            MainWindow& form = *window.form;
            auto* location = Find<QComboBox>(form, "SetupSensorComboBox3");
            Choose(location, 3);
            QVERIFY(WriteChanges(form));
            // Index 0 is "Optional": it disables sensor 3's limit and hides its label, and the
            // session name becomes "Optional", but the location stored before is not overwritten,
            // so the restart reads "Compressor" again.
            Choose(location, 0);
            QVERIFY(!Find(form, "Sensor3Alm")->isEnabled());
            QVERIFY(Find(form, "ShowSensor3")->isHidden());
            QVERIFY(WriteChanges(form));
            QCOMPARE(window.Session().Sensors()[2].name, QString("Optional"));
        }
        WindowFixture restarted(true, true, AllSensorsFitted);
        QCOMPARE(restarted.Session().Sensors()[2].name, QString("Compressor"));
    }

    void ownTextCountsAsALocation()
    {
        WindowFixture window(true, true, AllSensorsFitted);
        MainWindow& form = *window.form;
        // The location combo is editable, and its line edit takes free text.
        QLineEdit* edit = Find<QComboBox>(form, "SetupSensorComboBox4")->lineEdit();
        edit->selectAll();
        // Typing over the selected text updates the session name and the label at once, with no
        // tick, and enables the limit fields as a chosen location would.
        QTest::keyClicks(edit, "Pump");
        QCOMPARE(window.Session().Sensors()[3].name, QString("Pump"));
        QCOMPARE(Find<QLabel>(form, "ShowSensor4")->text(), QString("Pump"));
        QVERIFY(Find(form, "Sensor4ShDn")->isEnabled());
        QVERIFY(!Find(form, "ShowSensor4")->isHidden());
    }

    void limitFieldsTakeDigitsOnly()
    {
        WindowFixture window;
        // The evaporator's row: the others are greyed while their sensor has no location.
        auto* field = Find<LimitEdit>(*window.form, "Sensor1Alm");
        field->setFocus();
        field->selectAll();
        // The field drops keys that are not digits: of "-1x2" only 1 and 2 are kept, giving 12,
        // and the session takes the value at once.
        QTest::keyClicks(field, "-1x2");
        QCOMPARE(field->value(), 12);
        QCOMPARE(window.Session().Sensors()[0].warningLimit, 12);
        // Twenty single steps down from 12 give -8, a value typing cannot reach since the minus
        // sign is refused.
        field->stepBy(-20); // below zero only with the spin buttons
        QCOMPARE(window.Session().Sensors()[0].warningLimit, -8);
    }

    void fahrenheitLimitsLoadUnchanged()
    {
        {
            // The block ends the store key before the fixture opens the file. Limits are loaded in
            // the stored unit as they are: 14 stays 14 Fahrenheit, not converted.
            SettingsKey key = SettingsKey::OpenForStore();
            key.WriteBoolean("FahrenCel", false);
            key.WriteInteger("Sensor1Warn", 14);
        }
        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(!window.Settings().UseCelsius());
        QVERIFY(Find<QRadioButton>(form, "FahrenheitRadioButton")->isChecked());
        QCOMPARE(Find<LimitEdit>(form, "Sensor1Alm")->value(), 14);
        QCOMPARE(window.Session().Sensors()[0].warningLimit, 14);
        QVERIFY(window.messages.isEmpty());
        // ShownText gives a boot entry's label in the shown unit: -33 Celsius is -27.4 Fahrenheit,
        // shown rounded as -27.
        QCOMPARE(Find<BootTemperatureComboBox>(form, "BootTempComboBox")->ShownText(33),
                 QString("-27"));
    }

    void unitChangeConvertsTheLimits_data()
    {
        QTest::addColumn<int>("celsius");
        QTest::addColumn<int>("fahrenheit");
        QTest::addColumn<int>("back");
        // Each row is a Celsius limit, its rounded Fahrenheit value and the Celsius value after
        // switching back: 33 C is 91.4 F, shown as 91, and 91 F is 32.8 C, which rounds back to
        // 33.
        QTest::newRow("-10") << -10 << 14 << -10;
        QTest::newRow("0") << 0 << 32 << 0;
        QTest::newRow("33") << 33 << 91 << 33;
    }
    void unitChangeConvertsTheLimits()
    {
        QFETCH(int, celsius);
        QFETCH(int, fahrenheit);
        QFETCH(int, back);
        WindowFixture window;
        MainWindow& form = *window.form;
        auto* field = Find<LimitEdit>(form, "Sensor2Alm");
        field->setValue(celsius);
        Find<QRadioButton>(form, "FahrenheitRadioButton")->click();
        QCOMPARE(field->value(), fahrenheit);
        QCOMPARE(window.Session().Sensors()[1].warningLimit, fahrenheit);
        // The unit letter is in the file at once (FahrenCel stored as 0), while the UnitLetter
        // group stays pending until the next tick sends it to the unit.
        QVERIFY(window.Settings().Pending(ChangeGroup::UnitLetter));
        QCOMPARE(RawSettings().value("FahrenCel").toString(), EncodeInteger(0));
        window.unit->ClearRecording();
        QVERIFY(WriteChanges(form));
        QCOMPARE(window.unit->ConfigData()[1], 'F'); // the unit letter reached the unit
        Find<QRadioButton>(form, "CelsiusRadioButton")->click();
        QCOMPARE(field->value(), back);
    }

    void fahrenheit33RoundsTo1Celsius()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        auto* celsius = Find<QRadioButton>(form, "CelsiusRadioButton");
        auto* fahrenheit = Find<QRadioButton>(form, "FahrenheitRadioButton");
        auto* field = Find<LimitEdit>(form, "Sensor1ShDn");
        fahrenheit->click();
        field->setValue(33);
        celsius->click();
        // 33 F is 0.56 C, rounded to 1; converting 1 C back gives 33.8 F, rounded to 34, so a
        // round trip through Celsius can move a Fahrenheit value by one degree.
        QCOMPARE(field->value(), 1);
        fahrenheit->click();
        QCOMPARE(field->value(), 34);
    }

    void clickingTheSameUnitChangesNothing()
    {
        WindowFixture window;
        // Celsius is selected already, so the click changes nothing, marks nothing pending and
        // creates no file.
        Find<QRadioButton>(*window.form, "CelsiusRadioButton")->click();
        QVERIFY(!window.Settings().Pending(ChangeGroup::UnitLetter));
        QVERIFY(!QFileInfo::exists(SettingsKey::Location()));
    }

    void fanModesReachTheUnitOnTheNextTick()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        auto* front = Find<QComboBox>(form, "FrontFanModeComboBox");
        auto* rear = Find<QComboBox>(form, "RearFanModeComboBox");
        auto* rearSlider = Find<QSlider>(form, "RearFanManual");
        // The manual and minimum labels start disabled, since neither fan starts in Manual.
        QVERIFY(!Find(form, "ManualLabel")->isEnabled() && !Find(form, "FanMinLabel")->isEnabled());

        Choose(front, 2); // Turbo
        Choose(front, 0); // Normal: the slider shows the middle of its pair
        // Normal runs from 1600 to 1800, so the slider shows 1700.
        QCOMPARE(Find<QSlider>(form, "FrontFanManual")->value(), 1700);
        window.unit->ClearRecording();
        QVERIFY(WriteChanges(form));
        // Turbo then Normal before a single tick give one packet 03, carrying Normal's range.
        QCOMPARE(FanWrites(*window.unit).size(), std::size_t{1}); // once, with the last mode
        FanBootRecord sent = LastFanFrame(*window.unit);
        QCOMPARE(sent.FirstSpeedField, 2100);
        QCOMPARE(sent.FrontMinSpeed, 1600);
        QCOMPARE(sent.FrontMaxSpeed, 1800);

        Choose(rear, 1); // Low noise
        QVERIFY(WriteChanges(form));
        QCOMPARE(LastFanFrame(*window.unit).RearMinSpeed, 1400);

        Choose(rear, 3); // Manual: nothing until the slider moves
        QVERIFY(rearSlider->isEnabled() && Find(form, "ManualLabel")->isEnabled());
        QVERIFY(Find(form, "FanMaxLabel")->isEnabled());
        // Choosing Manual leaves FanSettings not pending; only the slider's move queues a write.
        QVERIFY(!window.Settings().Pending(ChangeGroup::FanSettings));
        rearSlider->setValue(1234);
        QVERIFY(WriteChanges(form));
        sent = LastFanFrame(*window.unit);
        // A manual value sets both ends of the rear range; the front keeps Normal's 1800, and the
        // four kept bytes go back as the unit sent them.
        QCOMPARE(sent.RearMinSpeed, 1234);
        QCOMPARE(sent.RearMaxSpeed, 1234);
        QCOMPARE(sent.FrontMaxSpeed, 1800);
        QCOMPARE(sent.KeptBytes, (std::array<std::uint8_t, 4>{0xA0, 0xA1, 0xA2, 0xA3}));
    }

    // Edits made while the unit has not yet sent its packet 03 wait for it: the record is
    // never written from fields the program never had, and no edit is lost meanwhile.
    void fanAndBootEditsWaitForTheUnitsRecord()
    {
        // The set-up step silences the unit, so its packet 03 never arrives, yet start-up still
        // counts as complete.
        WindowFixture window(true, true, [](SimulatedUnit& unit) { unit.SetSilent(true); });
        MainWindow& form = *window.form;
        QVERIFY(window.Session().StartupComplete());
        Choose(Find<QComboBox>(form, "FrontFanModeComboBox"), FanTurbo);
        Choose(Find<QComboBox>(form, "BootTempComboBox"), 40);
        // Two ticks and a poll while the unit is silent: the fan edit stays pending and no packet
        // 03 goes out, since the record is not built without the unit's own bytes.
        QVERIFY(WriteChanges(form));
        QVERIFY(Poll(form));
        QVERIFY(WriteChanges(form));
        QVERIFY(window.Settings().Pending(ChangeGroup::FanSettings));
        QVERIFY(FanWrites(*window.unit).empty());

        window.unit->SetSilent(false);
        QVERIFY(Poll(form)); // the answer has the unread records read
        QVERIFY(WriteChanges(form));
        // Each 16-bit value goes low byte first: 0x34,0x08 is 0x0834, which is 2100, 0x40,0x06 is
        // 1600 and 0x08,0x07 is 1800. The frame is 3 leading bytes, 24 data bytes and the end
        // byte, 28 in all.
        std::vector<std::uint8_t> expected{kFrameStart, 3, kDataMarker};
        const auto then = [&expected](std::initializer_list<std::uint8_t> bytes) {
            expected.insert(expected.end(), bytes);
        };
        then({0x34, 0x08});                                     // 2100: the presets' first field
        then({0x34, 0x08, 0x34, 0x08});                         // front: Turbo, 2100 to 2100
        then({0x70, 0xfe});                                     // boot: -40.0 degrees
        then({0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04}); // as the unit sent them
        then({0x40, 0x06, 0x08, 0x07});                         // rear: Normal, 1600 to 1800
        then({0xa0, 0xa1, 0xa2, 0xa3, kFrameEnd});              // as the unit sent them
        const auto writes = FanWrites(*window.unit);
        QVERIFY(!writes.empty());
        QCOMPARE(writes.back(), expected);
        QVERIFY(!window.Settings().Pending(ChangeGroup::FanSettings));

        // What is stored and shown is what the unit now runs with.
        const PacketData unitRecord = window.unit->FanBootData();
        // The simulated unit's record equals the expected frame's data bytes, past its 3 leading
        // bytes.
        QVERIFY(std::equal(unitRecord.begin(), unitRecord.end(), expected.begin() + 3));
        QCOMPARE(window.Settings().FanMode(FanPosition::Front), int(FanTurbo));
        QCOMPARE(window.Settings().FanMode(FanPosition::Rear), int(FanNormal));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(40));
    }

    void bootTemperatureIsSentInCelsiusTenths_data()
    {
        QTest::addColumn<bool>("fahrenheit");
        QTest::addColumn<QString>("shown");
        // Each row shows the same boot index in one unit: index 33 is -33 in Celsius and -27 in
        // Fahrenheit.
        QTest::newRow("Celsius") << false << "-33";
        QTest::newRow("Fahrenheit") << true << "-27";
    }
    void bootTemperatureIsSentInCelsiusTenths()
    {
        QFETCH(bool, fahrenheit);
        QFETCH(QString, shown);
        WindowFixture window;
        MainWindow& form = *window.form;
        auto* boot = Find<BootTemperatureComboBox>(form, "BootTempComboBox");
        if (fahrenheit)
            Find<QRadioButton>(form, "FahrenheitRadioButton")->click();
        // The default index is already 33, so choosing it alone would change nothing; going
        // through 10 first makes 33 a real edit that the tick must send.
        Choose(boot, 10);
        Choose(boot, 33);
        QCOMPARE(boot->ShownText(33), shown);
        QVERIFY(WriteChanges(form));
        // Whatever unit is shown, the unit receives Celsius tenths, so index 33 is sent as -330,
        // while the file keeps the index itself.
        QCOMPARE(LastFanFrame(*window.unit).BootTemperature, -330);
        QCOMPARE(RawSettings().value("BootIndex").toString(), EncodeInteger(33));
    }

    void wrongTypeIsReportedAndLosesNothing()
    {
        {
            // The QSettings object writes its values when the block ends, before the fixture reads
            // the file.
            QSettings raw = RawSettings();
            raw.setValue("Sensor2", "Ambient");
            raw.setValue("Sensor2HL", "Higher"); // text where a number belongs
            raw.setValue("Sensor2Warn", EncodeInteger(7));
            raw.setValue("BootIndex", EncodeInteger(40));
        }
        WindowFixture window;
        MainWindow& form = *window.form;
        // Only the wrong-typed value is reported, in a single box.
        QCOMPARE(window.messages, QStringList{"Error: Invalid data type for 'Sensor2HL'"});
        QCOMPARE(Find<QComboBox>(form, "Par2HighLow")->currentText(), QString("Lower")); // default
        QCOMPARE(Find<LimitEdit>(form, "Sensor2Alm")->value(), 7); // the values after it load
        QCOMPARE(Find<QComboBox>(form, "BootTempComboBox")->currentText(), QString("-40"));
        // Loading writes nothing back, so the file still holds the bad value as it was.
        QCOMPARE(RawSettings().value("Sensor2HL").toString(), QString("Higher"));
        QCOMPARE(RawSettings().value("Sensor2Warn").toString(), EncodeInteger(7));
    }

    void refusedWriteIsReportedAndTheFileKept()
    {
        {
            SettingsKey key = SettingsKey::OpenForStore();
            key.WriteInteger("BootIndex", 40);
        }
        // The file's bytes after the BootIndex store, to prove a failed store leaves them
        // unchanged.
        const QByteArray before = [] {
            QFile file(SettingsKey::Location());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        WindowFixture window;
        MainWindow& form = *window.form;
        // Start-up messages are drained so that the queue checked below holds only what these
        // saves add.
        DrainStatusQueue(form);
        UnitSession& session = window.Session();
        // The status bar would take its messages as they come: its queue is read as it stands.
        // The alternation's own stores would end the failure between the saves driven here.
        session.StatusTimer().stop();
        session.Line1Timer().stop();
        auto* boot = Find<QComboBox>(form, "BootTempComboBox");
        // Only the stores run on the full disk; the frames they send are waited for after.
        const auto onAFullDisk = [&form](const std::function<void()>& save) {
            {
                const DiskRoom full(8);
                save();
            }
            QVERIFY(Settle(form));
        };
        Choose(boot, 20);
        // The first failed store raises one box naming the value and the system's reason, and the
        // file's bytes stay as before.
        onAFullDisk([&session] { session.OnWriteChangesTick(); });
        const QString path = SettingsKey::Location();
        QCOMPARE(window.messages,
                 QStringList{QString("Error: Failed to set data for 'BootIndex': the settings "
                                     "file \"%1\" cannot be written (File too large)")
                                 .arg(path)});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);

        // While the cause lasts, later saves say so in the status bar, not in more boxes.
        Choose(boot, 21);
        // During the same failure a second store by the write tick and one by the Line1 tick add
        // no box; the status queue holds one "not saved" line, not one per store.
        onAFullDisk([&session] {
            session.OnWriteChangesTick();
            session.Display().OnLine1Tick();
        });
        QCOMPARE(window.messages.size(), 1);
        const QString notSaved = QString("Settings not saved (File too large): %1").arg(path);
        QVERIFY(session.StatusQueue()->Texts() == std::deque<QString>{notSaved});
        session.OnStatusTick();
        QCOMPARE(Find<QStatusBar>(form, "MainStatusBar")->currentMessage(), notSaved);
        // The boot frame reached the unit although storing it failed: index 21 is sent as -210
        // tenths.
        QCOMPARE(LastFanFrame(*window.unit).BootTemperature, -210); // the unit still has it

        // Once saves work again, a new failure is told anew.
        QVERIFY(WriteChanges(form));
        Choose(boot, 22);
        QVERIFY(WriteChanges(form));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(22));
        Choose(boot, 23);
        onAFullDisk([&session] { session.OnWriteChangesTick(); });
        QCOMPARE(window.messages.size(), 2);
    }

    void storesReplaceTheFileWhole()
    {
        SettingsKey::OpenForStore().WriteInteger("BootIndex", 1);
        const ino_t first = Inode(SettingsKey::Location());
        SettingsKey::OpenForStore().WriteInteger("BootIndex", 2);
        // A new file renamed over the old one: a crash mid-write leaves the old file whole.
        QVERIFY(Inode(SettingsKey::Location()) != first);
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(2));
        // With the file deleted, a read finds no value and gives nullopt rather than an error.
        SettingsKey::DeleteKey();
        QVERIFY(!QFileInfo::exists(SettingsKey::Location()));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::nullopt);
    }
};

// Builds the application object and runs every private slot of TestSettings in the order declared.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
