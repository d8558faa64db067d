// Loading the stored settings into the model at start.
#include "platform/Guard.h"
#include "session/SettingsModel.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"

namespace koldan {

namespace {

// Puts the zero-based sensor index plus one into %1, so ("Sensor%1Warn", 2) gives "Sensor3Warn",
// and sensor 0 maps to the "Sensor1" names.
QString Numbered(const char* format, int sensorIndex)
{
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
    // The return type follows the lambda's, so each public reader returns the key's own optional
    // type. A SettingsError is reported through SettingsReport::Tell and becomes nullopt, and the
    // callers then keep their current value.
    template <typename ReadValue> static auto Read(ReadValue read) -> decltype(read())
    {
        try {
            return read();
        } catch (const SettingsError& error) {
            SettingsReport::Tell(QString::fromUtf8(error.what()));
            return std::nullopt;
        }
    }

    // Declared before key_, so the gathering is built before the key is opened and is destroyed
    // after it.
    SettingsReport::Gathering oneBox_;
    SettingsKey key_ = SettingsKey::OpenForLoad();
};

} // namespace

// The outer gathering spans all three loads, so each LoadReader's own gathering sits inside it.
// Each load runs in its own Guarded call, in the order of the start-up.
void SettingsModel::Load()
{
    const SettingsReport::Gathering oneBox; // all the loads' problems in one box
    Guarded([this] { LoadSensorSettings(); });
    Guarded([this] { LoadDisplaySettings(); });
    Guarded([this] { LoadUnitSettings(); });
}

void SettingsModel::LoadSensorSettings()
{
    const LoadReader key;
    // Sensor 0 gets a fixed name and is always "higher". Only its limits are read from storage.
    SensorRecord& evaporator = sensors_[0];
    evaporator.number = 1;
    evaporator.name = QStringLiteral("Evaporator");
    evaporator.temperature = 0;
    evaporator.higher = true;
    // The fallback chain is stored value, then current field, then 0. For example, an unreadable
    // "Sensor1Warn" with an empty warning_[0] gives a limit of 0.
    evaporator.warningLimit = key.Integer("Sensor1Warn").value_or(warning_[0].value_or(0));
    evaporator.shutdownLimit = key.Integer("Sensor1SDN").value_or(shutdown_[0].value_or(0));

    for (int i = 1; i < 5; ++i) {
        SensorRecord& sensor = sensors_[Index(i)];
        sensor.number = i + 1;
        // For i = 1 this reads "Sensor2". An unreadable name becomes an empty string.
        sensor.name = key.Text(Numbered("Sensor%1", i)).value_or(QString());
        sensor.temperature = 0;
        // Limits start from the current fields, and stored values then override them. An
        // unreadable direction keeps the record's previous value.
        sensor.warningLimit = warning_[Index(i)].value_or(0);
        sensor.shutdownLimit = shutdown_[Index(i)].value_or(0);
        if (auto higher = key.Boolean(Numbered("Sensor%1HL", i)))
            sensor.higher = *higher;
        if (auto warning = key.Integer(Numbered("Sensor%1Warn", i)))
            sensor.warningLimit = *warning;
        if (auto shutdown = key.Integer(Numbered("Sensor%1SDN", i)))
            sensor.shutdownLimit = *shutdown;
    }
    // Only names that NamesALocation accepts replace the location. Others keep what the
    // constructor set (kOptionalSensor).
    for (int i = 1; i < 5; ++i)
        if (NamesALocation(sensors_[Index(i)].name))
            locations_[Index(i)] = sensors_[Index(i)].name;
    // This copies into higher_, which is what Higher() and the Higher/Lower view read.
    for (int i = 1; i < 5; ++i)
        higher_[Index(i)] = sensors_[Index(i)].higher;
    // The fields take the limits back as if typed: each marks its group (cleared once the
    // start-up has loaded everything).
    std::array<int, 5> warnings{};
    std::array<int, 5> shutdowns{};
    for (int i = 0; i < 5; ++i) {
        warnings[Index(i)] = sensors_[Index(i)].warningLimit;
        shutdowns[Index(i)] = sensors_[Index(i)].shutdownLimit;
    }
    for (int i = 0; i < 5; ++i) {
        // Each call sets the field to a present value, so no limit field is empty after a load.
        SetLimitQuietly(i, true, warnings[Index(i)]);
        SetLimitQuietly(i, false, shutdowns[Index(i)]);
    }
    // These are emitted once all five rows are set, so each view refreshes once per load.
    for (SettingsField field :
         {SettingsField::SensorLocation, SettingsField::HigherLower, SettingsField::Limits})
        emit changed(field);
}

// Unread values keep their constructor defaults, for example display parameters {5, 6, 0}. Each
// read index goes through ListIndex with its list's size before use.
void SettingsModel::LoadDisplaySettings()
{
    const LoadReader key;
    for (int i = 0; i < 3; ++i)
        if (auto index = key.Integer(QStringLiteral("Param%1Index").arg(i + 1)))
            displayParameters_[Param(i)] = ListIndex(*index, kLine2Parameters.size());
    if (auto primary = key.Text("DisplayLine1P"))
        primaryText_ = *primary;
    if (auto secondary = key.Text("DisplayLine1S"))
        secondaryText_ = *secondary;
    if (auto boot = key.Integer("BootIndex"))
        bootIndex_ = ListIndex(*boot, kBootTemperatures);
    // This is the same value name that SetWarningChoice writes.
    if (auto warning = key.Integer("Warning handling Index"))
        warningChoice_ = ListIndex(*warning, kWarningHandlingNames.size());
    for (SettingsField field : {SettingsField::DisplayParameters, SettingsField::Line1Texts,
                                SettingsField::BootTemperature, SettingsField::WarningChoice})
        emit changed(field);
}

// Both changed signals are emitted even when nothing was read. On TemperatureUnit, UnitSession's
// WireSettings sets the unit letter in the packets' config.
void SettingsModel::LoadUnitSettings()
{
    const LoadReader key;
    if (auto celsius = key.Boolean("FahrenCel"))
        useCelsius_ = *celsius;
    emit changed(SettingsField::TemperatureUnit);
    // This is the same value name that SetLine1IntervalIndex writes.
    if (auto interval = key.Integer("Display Update Interval"))
        line1Interval_ = ListIndex(*interval, kLine1Intervals.size());
    emit changed(SettingsField::Line1Interval);
}

} // namespace koldan
