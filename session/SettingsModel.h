// Every value the user sets and the program stores, with its default, and which groups of
// them still wait to be stored or sent. The pages show this model and call its setters; the
// session's write-changes tick stores and sends what is pending.
#pragma once

#include "session/SettingsLists.h"
#include "settings/SensorRecord.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>

namespace koldan {

// The groups of changes the write-changes tick carries, in the order it carries them.
enum class ChangeGroup {
    FanSettings,
    PrimaryText,
    DisplayParams,
    UnitLetter,
    HigherLower,
    SensorNames,
    WarningLimits,
    ShutdownLimits,
    BootTemperature,
};
inline constexpr int kChangeGroups = 9;

// What changed, for the views that show it.
enum class SettingsField {
    SensorLocation,
    HigherLower,
    Limits,
    Fans,
    Line1Texts,
    Line1Interval,
    DisplayParameters,
    TrayHint,
    WarningChoice,
    BootTemperature,
    TemperatureUnit,
};

enum class FanPosition { Front = 0, Rear = 1 };

// What the unit's packet 03 is to get from the user's fan and boot choices; applied to the
// record as the unit sent it, once it has been read.
struct FanEdit {
    std::optional<int> firstSpeedField;
    std::array<std::optional<std::pair<int, int>>, 2> speeds{}; // lower, upper per fan
    std::optional<int> bootTenths;
};

class SettingsModel final : public QObject {
    Q_OBJECT
public:
    // The sensors' names, direction and limits are kept in the records the evaluation reads.
    explicit SettingsModel(SensorRecords& sensors, QObject* parent = nullptr);

    // The sensors: 0 is the evaporator (fixed name, always "higher"); 1 to 4 are optional.
    QString SensorLocation(int sensor) const { return locations_[Index(sensor)]; }
    bool Higher(int sensor) const { return higher_[Index(sensor)]; }
    // Empty while the user has emptied the field: it then changes no limit.
    std::optional<int> WarningLimit(int sensor) const { return warning_[Index(sensor)]; }
    std::optional<int> ShutdownLimit(int sensor) const { return shutdown_[Index(sensor)]; }
    // A location is chosen: the row's direction and limits can be edited.
    bool RowUsable(int sensor) const;
    // The unit reports no such sensor: its location is locked to "N/A" for the run.
    bool SensorAbsent(int sensor) const { return locations_[Index(sensor)] == kAbsentSensor; }

    int FanMode(FanPosition fan) const { return fanMode_[Fan(fan)]; }
    int FanSliderPosition(FanPosition fan) const { return fanSlider_[Fan(fan)]; }

    QString PrimaryText() const { return primaryText_; }
    QString SecondaryText() const { return secondaryText_; }
    int Line1IntervalIndex() const { return line1Interval_; }
    int DisplayParameter(int index) const { return displayParameters_[Param(index)]; }
    int TrayHintIndex() const { return trayHintIndex_; }
    int WarningChoice() const { return warningChoice_; }
    // The boot temperature's entry (0 to 60 for 0 to -60 degrees Celsius); -1 for none.
    int BootIndex() const { return bootIndex_; }
    // The entry's text, always Celsius ("-33"); empty for none.
    QString BootText() const;
    bool UseCelsius() const { return useCelsius_; }

    // The user's edits. Each marks its group pending; a few are stored at once, as noted.
    void SetSensorLocation(int sensor, const QString& location);
    void SetHigher(int sensor, bool higher);
    void SetWarningLimit(int sensor, std::optional<int> limit);
    void SetShutdownLimit(int sensor, std::optional<int> limit);
    void SetFanMode(FanPosition fan, int mode);
    void SetFanManualSpeed(FanPosition fan, int rpm);
    void SetPrimaryText(const QString& text);
    // Shown when the alternation next comes to it; stored at the next alternation.
    void SetSecondaryText(const QString& text);
    // Stored at once.
    void SetLine1IntervalIndex(int index);
    void SetDisplayParameter(int index, int parameter);
    void SetTrayHintIndex(int index);
    // Stored at once.
    void SetWarningChoice(int choice);
    void SetBootIndex(int index);
    // Stored at once, with every limit converted to the new unit.
    void SetUseCelsius(bool celsius);

    // The program's own changes, stored by nobody until a tick finds them pending.
    void SetPrimaryTextByProgram(const QString& text);
    void MarkSensorAbsent(int sensor);

    // The defaults of a fresh start; every group pending.
    void ResetDefaults();
    // Reads the stored settings, in the order of the start-up; a value that cannot be read
    // keeps its default and is told (all of one start in one box).
    void Load();

    bool Pending(ChangeGroup group) const { return pending_[static_cast<int>(group)]; }
    bool AnyPending() const;
    void MarkPending(ChangeGroup group);
    void MarkAllPending();
    void ClearPending(ChangeGroup group) { pending_[static_cast<int>(group)] = false; }
    void ClearAllPending();
    // The fan and boot choices not yet carried by a packet 03 on its way to the unit.
    FanEdit TakeFanEdit();

    // Stores a group's values; each opens the settings for its own write.
    void StoreDisplayParameters();
    void StoreHigherLower();
    void StoreSensorNames();
    void StoreWarningLimits();
    void StoreShutdownLimits();
    void StoreBootTemperature();
    void StoreLine1Texts();

signals:
    void changed(koldan::SettingsField field);
    // The user changed it (after changed): what follows at once from an edit.
    void edited(koldan::SettingsField field);
    // A group became pending (the write-changes tick runs while something is).
    void pendingChanged();

private:
    static std::size_t Index(int sensor) { return static_cast<std::size_t>(sensor); }
    static std::size_t Fan(FanPosition fan) { return static_cast<std::size_t>(fan); }
    static std::size_t Param(int index) { return static_cast<std::size_t>(index); }
    void StoreLimits(const std::array<std::optional<int>, 5>& fields, int SensorRecord::*limit,
                     const char* valueName);
    void SetLimitQuietly(int sensor, bool warning, std::optional<int> limit);
    void LoadSensorSettings();
    void LoadDisplaySettings();
    void LoadUnitSettings();

    SensorRecords& sensors_;
    std::array<QString, 5> locations_;
    std::array<bool, 5> higher_{};
    std::array<std::optional<int>, 5> warning_{};
    std::array<std::optional<int>, 5> shutdown_{};
    std::array<int, 2> fanMode_{};
    std::array<int, 2> fanSlider_{};
    QString primaryText_;
    QString secondaryText_;
    int line1Interval_ = 0;
    std::array<int, 3> displayParameters_{};
    int trayHintIndex_ = 0;
    int warningChoice_ = 0;
    int bootIndex_ = kBootIndexDefault;
    bool useCelsius_ = true;
    std::array<bool, kChangeGroups> pending_{};
    FanEdit fanEdit_;
};

} // namespace koldan
