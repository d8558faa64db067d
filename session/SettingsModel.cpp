/*
 * Holds the settings the user edits for five sensors, two fans, the display texts and parameters,
 * the tray hint, warning handling, boot temperature and unit. It keeps each sensor's name,
 * direction and limits in the shared SensorRecords too. Most setters update a field, emit changed,
 * and mark a ChangeGroup pending. The write-changes tick then takes each pending group and calls
 * the matching Store method, which opens its own store key. The interval, warning choice and unit
 * are written at once instead. Fan and boot choices gather in fanEdit_ until TakeFanEdit hands
 * them over and empties it.
 */
#include "session/SettingsModel.h"

#include "platform/Guard.h"
#include "settings/FanModes.h"
#include "settings/SettingsKey.h"
#include "status/Conversions.h"

namespace koldan {

namespace {

// Converts a zero-based index to the one-based value names, as in the loading code.
QString Numbered(const char* format, int sensorIndex)
{
    return QString::fromLatin1(format).arg(sensorIndex + 1);
}

} // namespace

// Sensors 1 to 4 show kOptionalSensor until a load or the user chooses a location. The numbers in
// displayParameters_ are list entries.
SettingsModel::SettingsModel(SensorRecords& sensors, QObject* parent)
    : QObject(parent), sensors_(sensors)
{
    // What the pages show before anything is loaded.
    locations_[0] = QStringLiteral("Evaporator");
    for (int i = 1; i < 5; ++i)
        locations_[Index(i)] = kOptionalSensor;
    higher_.fill(true);
    warning_.fill(0);
    shutdown_.fill(0);
    fanMode_.fill(FanNormal);
    fanSlider_.fill(kManualSpeedMin);
    primaryText_ = kLine1Texts[0];
    secondaryText_ = kLine1Texts[2];
    displayParameters_ = {5, 6, 0};
}

// Sensor 0 is always usable. The others are usable only while their location names a place.
bool SettingsModel::RowUsable(int sensor) const
{
    return sensor == 0 || NamesALocation(locations_[Index(sensor)]);
}

QString SettingsModel::BootText() const
{
    // Entry n stands for -n degrees Celsius, so entry 33 gives "-33". Any negative index (none)
    // gives an empty text.
    return bootIndex_ < 0 ? QString() : QString::number(-bootIndex_);
}

bool SettingsModel::AnyPending() const
{
    for (bool pending : pending_)
        if (pending)
            return true;
    return false;
}

// pendingChanged fires only when the first group goes pending from none. UnitSession uses it to
// resume a resting write-changes tick, so marking while something is already pending stays silent.
void SettingsModel::MarkPending(ChangeGroup group)
{
    const bool was = AnyPending();
    pending_[static_cast<int>(group)] = true;
    if (!was)
        emit pendingChanged();
}

void SettingsModel::MarkAllPending()
{
    const bool was = AnyPending();
    pending_.fill(true);
    if (!was)
        emit pendingChanged();
}

// Emits nothing; only the transition to pending is signalled.
void SettingsModel::ClearAllPending()
{
    pending_.fill(false);
}

FanEdit SettingsModel::TakeFanEdit()
{
    // Returns the gathered edit and leaves an empty one, so each choice reaches the fan/boot
    // record once.
    return std::exchange(fanEdit_, FanEdit{});
}

// The record's name changes at once. Only the stored value waits for the SensorNames group.
void SettingsModel::SetSensorLocation(int sensor, const QString& location)
{
    locations_[Index(sensor)] = location;
    sensors_[Index(sensor)].name = location;
    emit changed(SettingsField::SensorLocation);
    emit edited(SettingsField::SensorLocation);
    MarkPending(ChangeGroup::SensorNames);
}

// Repeating the call is a no-op with no signal. It marks nothing pending.
void SettingsModel::MarkSensorAbsent(int sensor)
{
    // Locked for the rest of the run; stored by nobody: "N/A" names no location.
    if (locations_[Index(sensor)] == kAbsentSensor)
        return;
    locations_[Index(sensor)] = kAbsentSensor;
    emit changed(SettingsField::SensorLocation);
}

void SettingsModel::SetHigher(int sensor, bool higher)
{
    // The record follows when the tick stores the choice.
    higher_[Index(sensor)] = higher;
    emit changed(SettingsField::HigherLower);
    MarkPending(ChangeGroup::HigherLower);
}

// Emits no changed signal, so callers batch their own. The field always takes the value, even an
// empty one. Only a present value reaches the record and marks its group pending, so emptying a
// field leaves nothing pending.
void SettingsModel::SetLimitQuietly(int sensor, bool warning, std::optional<int> limit)
{
    (warning ? warning_ : shutdown_)[Index(sensor)] = limit;
    if (!limit)
        return; // an emptied field keeps the last limit
    SensorRecord& record = sensors_[Index(sensor)];
    (warning ? record.warningLimit : record.shutdownLimit) = *limit;
    MarkPending(warning ? ChangeGroup::WarningLimits : ChangeGroup::ShutdownLimits);
}

void SettingsModel::SetWarningLimit(int sensor, std::optional<int> limit)
{
    SetLimitQuietly(sensor, true, limit);
    emit changed(SettingsField::Limits);
}

void SettingsModel::SetShutdownLimit(int sensor, std::optional<int> limit)
{
    SetLimitQuietly(sensor, false, limit);
    emit changed(SettingsField::Limits);
}

// With no preset for the mode, only the mode changes and nothing goes pending until
// SetFanManualSpeed runs.
void SettingsModel::SetFanMode(FanPosition fan, int mode)
{
    fanMode_[Fan(fan)] = mode;
    if (const std::optional<FanPreset> preset = PresetForMode(mode)) {
        fanEdit_.firstSpeedField = kFirstSpeedFieldPreset;
        fanEdit_.speeds[Fan(fan)] = std::pair{preset->lower, preset->upper};
        // The slider only shows the preset.
        fanSlider_[Fan(fan)] = preset->SliderPosition();
        MarkPending(ChangeGroup::FanSettings);
    } // "Manual": the speeds follow the slider once it moves
    emit changed(SettingsField::Fans);
}

// A manual speed is one fixed value: 1200 rpm gives lower and upper of 1200.
void SettingsModel::SetFanManualSpeed(FanPosition fan, int rpm)
{
    fanSlider_[Fan(fan)] = rpm;
    fanEdit_.speeds[Fan(fan)] = std::pair{rpm, rpm};
    emit changed(SettingsField::Fans);
    MarkPending(ChangeGroup::FanSettings);
}

void SettingsModel::SetPrimaryText(const QString& text)
{
    primaryText_ = text;
    emit changed(SettingsField::Line1Texts);
    MarkPending(ChangeGroup::PrimaryText);
}

// Used by the warning handling. It marks nothing pending, unlike SetPrimaryText.
void SettingsModel::SetPrimaryTextByProgram(const QString& text)
{
    primaryText_ = text;
    emit changed(SettingsField::Line1Texts);
}

// Marks nothing pending. StoreLine1Texts writes it together with the primary text.
void SettingsModel::SetSecondaryText(const QString& text)
{
    secondaryText_ = text;
    emit changed(SettingsField::Line1Texts);
}

// The model and views have the new index before the write is attempted.
void SettingsModel::SetLine1IntervalIndex(int index)
{
    line1Interval_ = ListIndex(index, kLine1Intervals.size());
    emit changed(SettingsField::Line1Interval);
    Guarded([this] {
        SettingsKey::OpenForStore().WriteInteger("Display Update Interval", line1Interval_);
    });
}

// edited follows changed, as the header's signal comment requires.
void SettingsModel::SetDisplayParameter(int index, int parameter)
{
    displayParameters_[Param(index)] = ListIndex(parameter, kLine2Parameters.size());
    emit changed(SettingsField::DisplayParameters);
    emit edited(SettingsField::DisplayParameters);
    MarkPending(ChangeGroup::DisplayParams);
}

void SettingsModel::SetTrayHintIndex(int index)
{
    trayHintIndex_ = ListIndex(index, kTrayHints.size());
    emit changed(SettingsField::TrayHint);
}

void SettingsModel::SetWarningChoice(int choice)
{
    warningChoice_ = ListIndex(choice, kWarningHandlingNames.size());
    emit changed(SettingsField::WarningChoice);
    Guarded([this] {
        SettingsKey::OpenForStore().WriteInteger("Warning handling Index", warningChoice_);
    });
}

void SettingsModel::SetBootIndex(int index)
{
    bootIndex_ = ListIndex(index, kBootTemperatures);
    emit changed(SettingsField::BootTemperature);
    MarkPending(ChangeGroup::BootTemperature);
}

// The early return keeps a repeated choice from converting the limits twice. Each present limit
// goes through SetLimitQuietly, which updates the record and marks its limit group pending.
void SettingsModel::SetUseCelsius(bool celsius)
{
    if (celsius == useCelsius_)
        return;
    useCelsius_ = celsius;
    emit changed(SettingsField::TemperatureUnit);
    Guarded([this] {
        SettingsKey::OpenForStore().WriteBoolean("FahrenCel", useCelsius_);
        // Every limit shown in the new unit, and stored so at the next tick; an emptied field
        // stays empty: there is no number to convert.
        for (int i = 0; i < 5; ++i) {
            for (bool warning : {true, false}) {
                const std::optional<int> limit = (warning ? warning_ : shutdown_)[Index(i)];
                if (limit)
                    SetLimitQuietly(i, warning, useCelsius_ ? FtoC(*limit) : CtoF(*limit));
            }
        }
        emit changed(SettingsField::Limits);
        MarkPending(ChangeGroup::UnitLetter);
    });
}

// Sensor 0's direction is not touched, and the records follow higher_ only when StoreHigherLower
// runs. Fans, texts, display parameters and unit keep their values. MarkAllPending then marks all
// nine groups, beyond the limit groups already marked.
void SettingsModel::ResetDefaults()
{
    for (int i = 1; i < 5; ++i)
        higher_[Index(i)] = false; // "Lower"
    SetLimitQuietly(0, true, -10);
    for (int i = 1; i < 5; ++i)
        SetLimitQuietly(i, true, 5);
    for (int i = 0; i < 5; ++i)
        SetLimitQuietly(i, false, 0);
    trayHintIndex_ = 0;
    warningChoice_ = 0;
    bootIndex_ = kBootIndexDefault;
    for (SettingsField field :
         {SettingsField::HigherLower, SettingsField::Limits, SettingsField::TrayHint,
          SettingsField::WarningChoice, SettingsField::BootTemperature})
        emit changed(field);
    MarkAllPending();
}

// Writes "Param1Index" to "Param3Index", the names LoadDisplaySettings reads.
void SettingsModel::StoreDisplayParameters()
{
    SettingsKey key = SettingsKey::OpenForStore();
    for (int i = 0; i < 3; ++i)
        key.WriteInteger(QStringLiteral("Param%1Index").arg(i + 1), displayParameters_[Param(i)]);
}

// Sensor 0 is never written and stays "higher". Records take the direction here, as SetHigher
// notes.
void SettingsModel::StoreHigherLower()
{
    SettingsKey key = SettingsKey::OpenForStore();
    for (int i = 1; i < 5; ++i) {
        key.WriteBoolean(Numbered("Sensor%1HL", i), higher_[Index(i)]);
        sensors_[Index(i)].higher = higher_[Index(i)];
    }
}

// Records take every location, including non-location texts.
void SettingsModel::StoreSensorNames()
{
    SettingsKey key = SettingsKey::OpenForStore();
    for (int i = 1; i < 5; ++i)
        sensors_[Index(i)].name = locations_[Index(i)];
    // "Optional" keeps the stored location: it comes back at the next start.
    for (int i = 1; i < 5; ++i)
        if (NamesALocation(locations_[Index(i)]))
            key.WriteText(Numbered("Sensor%1", i), locations_[Index(i)]);
}

void SettingsModel::StoreWarningLimits()
{
    StoreLimits(warning_, &SensorRecord::warningLimit, "Sensor%1Warn");
}

void SettingsModel::StoreShutdownLimits()
{
    StoreLimits(shutdown_, &SensorRecord::shutdownLimit, "Sensor%1SDN");
}

// The member pointer picks warningLimit or shutdownLimit, so one loop serves both groups. Records
// are updated before the writes of "…1" to "…5".
void SettingsModel::StoreLimits(const std::array<std::optional<int>, 5>& fields,
                                int SensorRecord::*limit, const char* valueName)
{
    SettingsKey key = SettingsKey::OpenForStore();
    // An emptied field is stored as it reads: 0.
    for (int i = 0; i < 5; ++i)
        sensors_[Index(i)].*limit = fields[Index(i)].value_or(0);
    for (int i = 0; i < 5; ++i)
        key.WriteInteger(Numbered(valueName, i), sensors_[Index(i)].*limit);
}

// Entry 33 gives "-33", so bootTenths is -330. No entry gives an empty text, which toInt reads as
// 0.
void SettingsModel::StoreBootTemperature()
{
    SettingsKey key = SettingsKey::OpenForStore();
    key.WriteInteger("BootIndex", bootIndex_);
    // The list is always Celsius; the unit wants tenths of a degree.
    fanEdit_.bootTenths = BootText().toInt() * 10;
}

// Both texts are written under one key, so a stored secondary text waits for whichever call comes
// next.
void SettingsModel::StoreLine1Texts()
{
    SettingsKey key = SettingsKey::OpenForStore();
    key.WriteText("DisplayLine1P", primaryText_);
    key.WriteText("DisplayLine1S", secondaryText_);
}

} // namespace koldan
