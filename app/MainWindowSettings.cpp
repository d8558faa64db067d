// Loading the user's settings into the window at start, and the write-changes tick that
// carries edits to the settings file and to the unit.
#include "app/BootTemperatureComboBox.h"
#include "app/LimitEdit.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "display/DisplayLine1.h"
#include "platform/Guard.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"
#include "status/WarningHandler.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace koldan {

namespace {

// This name, kAbsent and an empty name are the placeholders that NamesALocation treats as naming
// no location.
const QString kOptional = QStringLiteral("Optional");
const QString kAbsent = QStringLiteral("N/A");

bool NamesALocation(const QString& name)
{
    // "Optional", "N/A" and "" give false, and any other text, for example "CPU", gives true. A
    // placeholder name neither enables its row at load nor is written at save.
    return !(name == kOptional || name.isEmpty() || name == kAbsent);
}

QString Numbered(const char* format, int sensorIndex)
{
    // Turns the zero-based index into the 1-based number in the value name. For example,
    // Numbered("Sensor%1Warn", 0) gives "Sensor1Warn".
    return QString::fromLatin1(format).arg(sensorIndex + 1);
}

// Reads for one load. A value that cannot be read is told (in the one box of the load) and
// counts as missing, so that it keeps its default and the load goes on with the next.
class LoadReader {
public:
    std::optional<int> Integer(const QString& name) const
    {
        return Read([&] { return key_.ReadInteger(name); });
    }
    std::optional<bool> Boolean(const QString& name) const
    {
        return Read([&] { return key_.ReadBoolean(name); });
    }
    std::optional<QString> Text(const QString& name) const
    {
        return Read([&] { return key_.ReadText(name); });
    }

private:
    // Returns what the read returns. A SettingsError is reported through SettingsReport::Tell and
    // becomes nullopt. Any other exception goes on to the caller's Guarded.
    template <typename ReadValue> static auto Read(ReadValue read) -> decltype(read())
    {
        try {
            return read();
        } catch (const SettingsError& error) {
            SettingsReport::Tell(QString::fromUtf8(error.what()));
            return std::nullopt;
        }
    }

    // Declared before key_, so the gathering is already in place when OpenForLoad runs, and is the
    // last member released. Inside start-up's own Gathering, all three loads share one box.
    SettingsReport::Gathering oneBox_;
    SettingsKey key_ = SettingsKey::OpenForLoad();
};

} // namespace

void MainWindow::LoadSensorSettings()
{
    Guarded([this] {
        const LoadReader key;
        SensorRecord& evaporator = Sensors[0];
        // The evaporator's number, name and direction are fixed. Only its two limits come from the
        // stored settings, and a limit that is missing keeps the field's value, which
        // ResetSetupDefaults sets to -10 and 0.
        evaporator.number = 1;
        evaporator.name = QStringLiteral("Evaporator");
        evaporator.temperature = 0;
        evaporator.higher = true;
        evaporator.warningLimit = key.Integer("Sensor1Warn").value_or(SensorAlm[0]->value());
        evaporator.shutdownLimit = key.Integer("Sensor1SDN").value_or(SensorShDn[0]->value());

        for (int i = 1; i < 5; ++i) {
            SensorRecord& sensor = Sensors[i];
            sensor.number = i + 1;
            // A missing or unreadable name becomes empty, which NamesALocation rejects, so that
            // row is left as it was.
            sensor.name = key.Text(Numbered("Sensor%1", i)).value_or(QString());
            sensor.temperature = 0;
            // These start from the fields, which ResetSetupDefaults has set to 5 and 0. A stored
            // value that is read replaces them below.
            sensor.warningLimit = SensorAlm[i]->value();
            sensor.shutdownLimit = SensorShDn[i]->value();
            if (auto higher = key.Boolean(Numbered("Sensor%1HL", i)))
                sensor.higher = *higher;
            if (auto warning = key.Integer(Numbered("Sensor%1Warn", i)))
                sensor.warningLimit = *warning;
            if (auto shutdown = key.Integer(Numbered("Sensor%1SDN", i)))
                sensor.shutdownLimit = *shutdown;
        }
        for (int i = 1; i < 5; ++i) {
            // Only a name that passes NamesALocation is shown and makes its row usable.
            if (NamesALocation(Sensors[i].name)) {
                SetupSensorComboBox[i]->setEditText(Sensors[i].name);
                SetRowUsable(i, true);
            }
        }
        for (int i = 1; i < 5; ++i)
            ParHighLow[i]->setCurrentIndex(Sensors[i].higher ? 0 : 1);
        // Putting the limits back runs the fields' handlers, which copy them again.
        std::array<int, 5> warnings{};
        std::array<int, 5> shutdowns{};
        // All ten limits are copied out before any field is set. Otherwise a handler that copies a
        // field back into Sensors could change a limit that has not yet been put back.
        for (int i = 0; i < 5; ++i) {
            warnings[i] = Sensors[i].warningLimit;
            shutdowns[i] = Sensors[i].shutdownLimit;
        }
        for (int i = 0; i < 5; ++i) {
            SensorAlm[i]->setValue(warnings[i]);
            SensorShDn[i]->setValue(shutdowns[i]);
        }
    });
}

void MainWindow::LoadDisplaySettings()
{
    Guarded([this] {
        const LoadReader key;
        // A value that is missing or unreadable leaves the slot at the choice made when the page
        // was built.
        for (int i = 0; i < 3; ++i)
            if (auto index = key.Integer(QStringLiteral("Param%1Index").arg(i + 1)))
                DispParam[i]->setCurrentIndex(*index);
        // setEditText emits neither activated nor textEdited, so loading sets no pending flag and
        // sends nothing to the unit.
        if (auto primary = key.Text("DisplayLine1P"))
            PrimaryTextComboBox->setEditText(*primary);
        if (auto secondary = key.Text("DisplayLine1S"))
            SecondaryTextComboBox->setEditText(*secondary);
        // The boot list is already filled at this point, because start-up fills it before the
        // loads run.
        if (auto boot = key.Integer("BootIndex"))
            BootTempComboBox->setCurrentIndex(*boot);
        if (auto warning = key.Integer("Warning handling Index"))
            WarningHandlingComboBox->setCurrentIndex(*warning);
    });
}

void MainWindow::LoadUnitSettings()
{
    Guarded([this] {
        const LoadReader key;
        // A stored true means Celsius. A missing value keeps the current UseCelsius.
        if (auto celsius = key.Boolean("FahrenCel"))
            UseCelsius = *celsius;
        CelsiusRadioButton->setChecked(UseCelsius);
        FahrenheitRadioButton->setChecked(!UseCelsius);
        TemperatureUnitClick(); // finds the unit unchanged: sets the unit letter only

        if (auto interval = key.Integer("Display Update Interval"))
            DispLine1Int->setCurrentIndex(*interval);
        // This uses the index just loaded, or the one already selected. Start-up starts the timer
        // afterwards, together with the others.
        const int selected = DispLine1Int->currentIndex();
        if (const std::optional<int> interval = Line1IntervalMs(selected))
            DisplayIntervalTimer->setInterval(*interval);
    });
}

// std::exchange clears each flag before its write runs. A write that fails is therefore not
// retried at a later tick unless something sets the flag again.
void MainWindow::WriteChangesTimerTimer()
{
    // The stored settings were deleted for the next start: nothing is stored (or sent)
    // before the unit has its final command.
    if (warnings_ && warnings_->FinalCommandOwed())
        return;
    // Each group at most once per tick, with the values current now, in this order.
    if (std::exchange(FanSettingsPending, false))
        packets_->WriteFanBootPacket();
    if (std::exchange(PrimaryTextPending, false))
        packets_->SendLine1Primary(DisplayBytes(PrimaryTextComboBox->currentText()));
    if (std::exchange(DisplayParamsPending, false))
        SaveDisplayParameters();
    // SaveTemperatureUnit sets this flag, so a change of unit reaches the unit through the config
    // packet.
    if (std::exchange(UnitLetterPending, false))
        packets_->WriteConfigPacket();
    if (std::exchange(HigherLowerPending, false))
        SaveHigherLower();
    if (std::exchange(SensorNamesPending, false))
        SaveSensorNames();
    if (std::exchange(WarningLimitsPending, false))
        SaveWarningLimits();
    if (std::exchange(ShutdownLimitsPending, false))
        SaveShutdownLimits();
    if (std::exchange(BootTemperaturePending, false))
        SaveBootTemperature();
}

void MainWindow::SaveBootTemperature()
{
    Guarded([this] {
        SettingsKey key = SettingsKey::OpenForStore();
        // The index is stored, not the temperature. For example, index 33 shows "-33", which
        // becomes BootTemperature -330.
        key.WriteInteger("BootIndex", BootTempComboBox->currentIndex());
        // The list is always Celsius; the unit wants tenths of a degree.
        packets_->FanBoot.BootTemperature = BootTempComboBox->currentText().toInt() * 10;
        packets_->WriteFanBootPacket();
    });
}

void MainWindow::SaveDisplayParameters()
{
    Guarded([this] {
        SettingsKey key = SettingsKey::OpenForStore();
        for (int i = 0; i < 3; ++i)
            key.WriteInteger(QStringLiteral("Param%1Index").arg(i + 1),
                             DispParam[i]->currentIndex());
    });
}

void MainWindow::SaveHigherLower()
{
    Guarded([this] {
        SettingsKey key = SettingsKey::OpenForStore();
        for (int i = 1; i < 5; ++i) {
            // Only sensors 2 to 5 are written here. The evaporator stays "higher".
            const bool higher = ParHighLow[i]->currentIndex() == 0;
            key.WriteBoolean(Numbered("Sensor%1HL", i), higher);
            Sensors[i].higher = higher;
        }
    });
}

void MainWindow::SaveSensorNames()
{
    Guarded([this] {
        SettingsKey key = SettingsKey::OpenForStore();
        // Every name goes into the records, placeholders included. Only the settings file skips
        // the placeholders.
        for (int i = 1; i < 5; ++i)
            Sensors[i].name = SetupSensorComboBox[i]->currentText();
        // "Optional" keeps the stored location: it comes back at the next start.
        for (int i = 1; i < 5; ++i)
            if (NamesALocation(Sensors[i].name))
                key.WriteText(Numbered("Sensor%1", i), Sensors[i].name);
    });
}

void MainWindow::SaveWarningLimits()
{
    SaveLimits(SensorAlm, &SensorRecord::warningLimit, "Sensor%1Warn");
}

void MainWindow::SaveShutdownLimits()
{
    SaveLimits(SensorShDn, &SensorRecord::shutdownLimit, "Sensor%1SDN");
}

// The member pointer chooses which limit of each record is set. For example, SaveWarningLimits
// fills warningLimit and writes "Sensor1Warn" to "Sensor5Warn".
void MainWindow::SaveLimits(const std::array<LimitEdit*, 5>& fields, int SensorRecord::*limit,
                            const char* valueName)
{
    Guarded([&] {
        SettingsKey key = SettingsKey::OpenForStore();
        // An emptied field is stored as it reads: 0.
        for (int i = 0; i < 5; ++i)
            Sensors[i].*limit = fields[i]->IsEmpty() ? 0 : fields[i]->value();
        for (int i = 0; i < 5; ++i)
            key.WriteInteger(Numbered(valueName, i), Sensors[i].*limit);
    });
}

void MainWindow::SaveTemperatureUnit()
{
    Guarded([this] {
        SettingsKey key = SettingsKey::OpenForStore();
        // Each limit field is converted to the new unit. The flag set below then sends the config
        // packet at the next write-changes tick.
        key.WriteBoolean("FahrenCel", UseCelsius);
        for (LimitEdit* field : SensorAlm)
            ConvertLimitField(field);
        for (LimitEdit* field : SensorShDn)
            ConvertLimitField(field);
        UnitLetterPending = true;
        BootTempComboBox->update();
    });
}

} // namespace koldan
