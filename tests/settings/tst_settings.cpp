// The user's settings: what a first start shows, what survives a restart, how edits reach
// the settings file and the unit, and what bad stored values do.
#include "app/WindowFixture.h"
#include "common/DiskRoom.h"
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
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace koldan;

namespace {

QSettings RawSettings()
{
    return QSettings(SettingsKey::Location(), QSettings::IniFormat);
}

// A unit with sensors 2 to 5 all fitted.
void AllSensorsFitted(SimulatedUnit& unit)
{
    for (int sensor = 3; sensor <= 5; ++sensor)
        unit.ForceTemperatureTenths(sensor, 250);
}

ino_t Inode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

FanBootRecord LastFanFrame(const SimulatedUnit& unit)
{
    const auto frames = unit.Frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->size() == 28 && (*it)[1] == 3) {
            PacketData data;
            std::copy_n(it->begin() + 3, kDataBytes, data.begin());
            FanBootRecord fans;
            DecodeFanBoot(data, fans);
            return fans;
        }
    }
    return {};
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init() { QFile::remove(SettingsKey::Location()); }

    void valueEncoding()
    {
        QCOMPARE(EncodeInteger(-10), QString("dword:fffffff6"));
        QCOMPARE(DecodeInteger("dword:fffffff6"), std::optional<int>(-10));
        QCOMPARE(DecodeInteger("Higher"), std::nullopt);
        QCOMPARE(DecodeText(EncodeText("dword:00000001")),
                 std::optional<QString>("dword:00000001"));
        QCOMPARE(DecodeText("dword:00000001"), std::nullopt);
        const QByteArray date("\x00\x01\xfe\xff\x10\x20\x30\x40", 8);
        QCOMPARE(DecodeBinary(EncodeBinary(date)), std::optional<QByteArray>(date));
        QCOMPARE(DecodeBinary("hex:zz"), std::nullopt);
        // A stored number is its hex digits and nothing else.
        for (const char* damaged : {"dword:+000000a", "dword: 000000a", "dword:0x00000a"})
            QCOMPARE(DecodeInteger(damaged), std::nullopt);
        QCOMPARE(DecodeInteger("dword:0000000A"), std::optional<int>(10));
        QCOMPARE(DecodeBinary("hex: 1"), std::nullopt);
        QCOMPARE(DecodeBinary("hex:+1,02"), std::nullopt);
    }

    void firstStartShowsTheDefaultsAndWritesNothing()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(form.Sensors[0].name, QString("Evaporator"));
        QVERIFY(form.Sensors[0].higher);
        QCOMPARE(form.Sensors[0].warningLimit, -10);
        QCOMPARE(form.Sensors[0].shutdownLimit, 0);
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(form.Sensors[i].number, i + 1);
            QCOMPARE(form.Sensors[i].warningLimit, 5);
            QCOMPARE(form.Sensors[i].shutdownLimit, 0);
            QVERIFY(!form.Sensors[i].higher);
            QCOMPARE(form.ParHighLow[i]->currentText(), QString("Lower"));
            QCOMPARE(form.SetupSensorComboBox[i]->currentText(), QString("Optional"));
        }
        QCOMPARE(form.BootTempComboBox->currentText(), QString("-33"));
        QVERIFY(form.UseCelsius && form.CelsiusRadioButton->isChecked());
        QCOMPARE(form.DispLine1Int->currentText(), QString("5 Sec"));
        QCOMPARE(form.DisplayIntervalTimer->interval(), 5000);
        QCOMPARE(form.DispParam[0]->currentText(), QString("CPU Speed"));
        form.WriteChangesTimerTimer();
        QVERIFY(!QFileInfo::exists(SettingsKey::Location())); // nothing loaded is written back
        QVERIFY(!form.FanSettingsPending && !form.WarningLimitsPending);
    }

    void editsSurviveARestart()
    {
        {
            WindowFixture window(true, true, AllSensorsFitted);
            MainWindow& form = *window.form;
            Choose(form.SetupSensorComboBox[2], 3); // "Compressor"
            QVERIFY(form.ParHighLow[2]->isEnabled());
            QVERIFY(!form.ShowSensor[2]->isHidden());
            QCOMPARE(form.ShowSensor[2]->text(), QString("Compressor"));
            Choose(form.ParHighLow[2], 0);
            form.SensorAlm[2]->setValue(45);
            form.SensorShDn[2]->setValue(55);
            Choose(form.BootTempComboBox, 40);
            form.WriteChangesTimerTimer();
            QVERIFY(window.messages.isEmpty());
            QVERIFY(form.Sensors[2].higher);
        }
        WindowFixture restarted(true, true, AllSensorsFitted);
        MainWindow& form = *restarted.form;
        QCOMPARE(form.SetupSensorComboBox[2]->currentText(), QString("Compressor"));
        QCOMPARE(form.Sensors[2].name, QString("Compressor"));
        QCOMPARE(form.ParHighLow[2]->currentText(), QString("Higher"));
        QVERIFY(form.Sensors[2].higher);
        QCOMPARE(form.SensorAlm[2]->value(), 45);
        QCOMPARE(form.Sensors[2].shutdownLimit, 55);
        QVERIFY(form.SensorAlm[2]->isEnabled());
        QCOMPARE(form.BootTempComboBox->currentText(), QString("-40"));
        QCOMPARE(form.SetupSensorComboBox[3]->currentText(), QString("Optional"));
        QVERIFY(!form.SensorAlm[3]->isEnabled());
    }

    void severalEditsOfOneGroupAreStoredOnceWithTheLastValues()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        form.SensorAlm[2]->setValue(10);
        form.SensorAlm[2]->setValue(11);
        form.SensorAlm[2]->setValue(12);
        QVERIFY(form.WarningLimitsPending);
        form.WriteChangesTimerTimer();
        QVERIFY(!form.WarningLimitsPending);
        QCOMPARE(RawSettings().value("Sensor3Warn").toString(), EncodeInteger(12));
        QCOMPARE(RawSettings().value("Sensor1Warn").toString(), EncodeInteger(-10));
        const ino_t written = Inode(SettingsKey::Location());
        form.WriteChangesTimerTimer(); // nothing pending: nothing written
        QCOMPARE(Inode(SettingsKey::Location()), written);
    }

    void optionalKeepsTheStoredLocation()
    {
        {
            WindowFixture window(true, true, AllSensorsFitted);
            Choose(window.form->SetupSensorComboBox[2], 3);
            window.form->WriteChangesTimerTimer();
            Choose(window.form->SetupSensorComboBox[2], 0);
            QVERIFY(!window.form->SensorAlm[2]->isEnabled());
            QVERIFY(window.form->ShowSensor[2]->isHidden());
            window.form->WriteChangesTimerTimer();
            QCOMPARE(window.form->Sensors[2].name, QString("Optional"));
        }
        WindowFixture restarted(true, true, AllSensorsFitted);
        QCOMPARE(restarted.form->Sensors[2].name, QString("Compressor"));
    }

    void ownTextCountsAsALocation()
    {
        WindowFixture window(true, true, AllSensorsFitted);
        MainWindow& form = *window.form;
        QLineEdit* edit = form.SetupSensorComboBox[3]->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, "Pump");
        QCOMPARE(form.Sensors[3].name, QString("Pump"));
        QCOMPARE(form.ShowSensor[3]->text(), QString("Pump"));
        QVERIFY(form.SensorShDn[3]->isEnabled());
        QVERIFY(!form.ShowSensor[3]->isHidden());
    }

    void limitFieldsTakeDigitsOnly()
    {
        WindowFixture window;
        LimitEdit* field = window.form->SensorAlm[1];
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "-1x2");
        QCOMPARE(field->value(), 12);
        QCOMPARE(window.form->Sensors[1].warningLimit, 12);
        field->stepBy(-20); // below zero only with the spin buttons
        QCOMPARE(window.form->Sensors[1].warningLimit, -8);
    }

    void fahrenheitLimitsLoadUnchanged()
    {
        {
            SettingsKey key = SettingsKey::OpenForStore();
            key.WriteBoolean("FahrenCel", false);
            key.WriteInteger("Sensor1Warn", 14);
        }
        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(!form.UseCelsius);
        QVERIFY(form.FahrenheitRadioButton->isChecked());
        QCOMPARE(form.SensorAlm[0]->value(), 14);
        QCOMPARE(form.Sensors[0].warningLimit, 14);
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(form.BootTempComboBox->ShownText(33), QString("-27"));
    }

    void unitChangeConvertsTheLimits_data()
    {
        QTest::addColumn<int>("celsius");
        QTest::addColumn<int>("fahrenheit");
        QTest::addColumn<int>("back");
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
        form.SensorAlm[1]->setValue(celsius);
        form.FahrenheitRadioButton->click();
        QCOMPARE(form.SensorAlm[1]->value(), fahrenheit);
        QCOMPARE(form.Sensors[1].warningLimit, fahrenheit);
        QVERIFY(form.UnitLetterPending);
        QCOMPARE(RawSettings().value("FahrenCel").toString(), EncodeInteger(0));
        window.unit->ClearRecording();
        form.WriteChangesTimerTimer();
        QCOMPARE(window.unit->ConfigData()[1], 'F'); // the unit letter reached the unit
        form.CelsiusRadioButton->click();
        QCOMPARE(form.SensorAlm[1]->value(), back);
    }

    void fahrenheit33RoundsTo1Celsius()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        form.FahrenheitRadioButton->click();
        form.SensorShDn[0]->setValue(33);
        form.CelsiusRadioButton->click();
        QCOMPARE(form.SensorShDn[0]->value(), 1);
        form.FahrenheitRadioButton->click();
        QCOMPARE(form.SensorShDn[0]->value(), 34);
    }

    void clickingTheSameUnitChangesNothing()
    {
        WindowFixture window;
        window.form->CelsiusRadioButton->click();
        QVERIFY(!window.form->UnitLetterPending);
        QVERIFY(!QFileInfo::exists(SettingsKey::Location()));
    }

    void fanModesReachTheUnitOnTheNextTick()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(!form.ManualLabel->isEnabled() && !form.FanMinLabel->isEnabled());

        Choose(form.FrontFanModeComboBox, 2); // Turbo
        Choose(form.FrontFanModeComboBox, 0); // Normal, slider at 600
        QCOMPARE(form.FrontFanManual->value(), 1700);
        window.unit->ClearRecording();
        form.WriteChangesTimerTimer();
        QCOMPARE(window.unit->Frames().size(), std::size_t{1}); // once, with the last mode
        FanBootRecord sent = LastFanFrame(*window.unit);
        QCOMPARE(sent.FirstSpeedField, 2100);
        QCOMPARE(sent.FrontMinSpeed, 1600);
        QCOMPARE(sent.FrontMaxSpeed, 1800);

        Choose(form.RearFanModeComboBox, 1); // Low noise
        form.WriteChangesTimerTimer();
        QCOMPARE(LastFanFrame(*window.unit).RearMinSpeed, 1400);

        Choose(form.RearFanModeComboBox, 3); // Manual: nothing until the slider moves
        QVERIFY(form.RearFanManual->isEnabled() && form.ManualLabel->isEnabled());
        QVERIFY(form.FanMaxLabel->isEnabled());
        QVERIFY(!form.FanSettingsPending);
        form.RearFanManual->setValue(1234);
        form.WriteChangesTimerTimer();
        sent = LastFanFrame(*window.unit);
        QCOMPARE(sent.RearMinSpeed, 1234);
        QCOMPARE(sent.RearMaxSpeed, 1234);
        QCOMPARE(sent.FrontMaxSpeed, 1800);
        QCOMPARE(sent.KeptBytes, (std::array<std::uint8_t, 4>{0xA0, 0xA1, 0xA2, 0xA3}));
    }

    void bootTemperatureIsSentInCelsiusTenths_data()
    {
        QTest::addColumn<bool>("fahrenheit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Celsius") << false << "-33";
        QTest::newRow("Fahrenheit") << true << "-27";
    }
    void bootTemperatureIsSentInCelsiusTenths()
    {
        QFETCH(bool, fahrenheit);
        QFETCH(QString, shown);
        WindowFixture window;
        MainWindow& form = *window.form;
        if (fahrenheit)
            form.FahrenheitRadioButton->click();
        Choose(form.BootTempComboBox, 10);
        Choose(form.BootTempComboBox, 33);
        QCOMPARE(form.BootTempComboBox->ShownText(33), shown);
        form.WriteChangesTimerTimer();
        QCOMPARE(LastFanFrame(*window.unit).BootTemperature, -330);
        QCOMPARE(RawSettings().value("BootIndex").toString(), EncodeInteger(33));
    }

    void wrongTypeIsReportedAndLosesNothing()
    {
        {
            QSettings raw = RawSettings();
            raw.setValue("Sensor2", "Ambient");
            raw.setValue("Sensor2HL", "Higher"); // text where a number belongs
            raw.setValue("Sensor2Warn", EncodeInteger(7));
            raw.setValue("BootIndex", EncodeInteger(40));
        }
        WindowFixture window;
        MainWindow& form = *window.form;
        QCOMPARE(window.messages, QStringList{"Error: Invalid data type for 'Sensor2HL'"});
        QCOMPARE(form.ParHighLow[1]->currentText(), QString("Lower")); // its default
        QCOMPARE(form.SensorAlm[1]->value(), 7); // the values after it still load
        QCOMPARE(form.BootTempComboBox->currentText(), QString("-40"));
        QCOMPARE(RawSettings().value("Sensor2HL").toString(), QString("Higher"));
        QCOMPARE(RawSettings().value("Sensor2Warn").toString(), EncodeInteger(7));
    }

    void refusedWriteIsReportedAndTheFileKept()
    {
        {
            SettingsKey key = SettingsKey::OpenForStore();
            key.WriteInteger("BootIndex", 40);
        }
        const QByteArray before = [] {
            QFile file(SettingsKey::Location());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        WindowFixture window;
        MainWindow& form = *window.form;
        const auto onAFullDisk = [](const std::function<void()>& save) {
            const DiskRoom full(8);
            save();
        };
        Choose(form.BootTempComboBox, 20);
        onAFullDisk([&form] { form.WriteChangesTimerTimer(); });
        const QString path = SettingsKey::Location();
        QCOMPARE(window.messages,
                 QStringList{QString("Error: Failed to set data for 'BootIndex': the settings "
                                     "file \"%1\" cannot be written (File too large)")
                                 .arg(path)});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);

        // While the cause lasts, later saves say so in the status bar, not in more boxes.
        Choose(form.BootTempComboBox, 21);
        onAFullDisk([&form] {
            form.WriteChangesTimerTimer();
            form.DisplayIntervalTimerTimer();
        });
        QCOMPARE(window.messages.size(), 1);
        const QString notSaved = QString("Settings not saved (File too large): %1").arg(path);
        QVERIFY(form.StatusQueue()->Texts() == std::deque<QString>{notSaved});
        QCOMPARE(LastFanFrame(*window.unit).BootTemperature, -210); // the unit still has it

        // Once saves work again, a new failure is told anew.
        form.WriteChangesTimerTimer();
        Choose(form.BootTempComboBox, 22);
        form.WriteChangesTimerTimer();
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(22));
        Choose(form.BootTempComboBox, 23);
        onAFullDisk([&form] { form.WriteChangesTimerTimer(); });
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
        SettingsKey::DeleteKey();
        QVERIFY(!QFileInfo::exists(SettingsKey::Location()));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::nullopt);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
