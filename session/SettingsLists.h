// The lists the user chooses from, as the settings store their entries by index, and the
// texts that mark a sensor's location as unused or absent.
#pragma once

#include <QString>
#include <QStringList>

namespace koldan {

inline const QString kOptionalSensor = QStringLiteral("Optional");
inline const QString kAbsentSensor = QStringLiteral("N/A");

// A name that stands for a place a sensor is fitted at.
inline bool NamesALocation(const QString& name)
{
    return !(name == kOptionalSensor || name.isEmpty() || name == kAbsentSensor);
}

inline const QStringList kSensor2Locations{
    "Optional",          "Ambient", "Surface microfreezer", "Surface rearcover", "Compressor",
    "Graphic Processor", "Harddisk"};
inline const QStringList kSensorLocations{"Optional",   "Surface microfreezer", "Surface rearcover",
                                          "Compressor", "Graphic Processor",    "Harddisk"};
inline const QStringList kFanModeNames{"Normal", "Low noise", "Turbo", "Manual"};
inline const QStringList kLine1Texts{"Speed Load Temp", "Koldan",       "Quorvel",
                                     "Super Cooled",    "Mean Machine", "Your own Text"};
inline const QStringList kLine1Intervals{"5 Sec", "10 Sec", "30 Sec", "1 Min",
                                         "3 Min", "5 Min",  "10 Min", "Never"};
inline constexpr int kLine1Never = 7;
inline const QStringList kLine2Parameters{
    "Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp", "Sensor 4 temp",
    "Sensor 5 temp",    "CPU Speed",      "CPU Load",      "   "};
inline const QStringList kTrayHints{"Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp.",
                                    "Sensor 4 temp.",   "Sensor 5 temp.", "CPU speed",
                                    "CPU load"};
inline const QStringList kWarningHandlingNames{"Alarm Sound", "Blinking tray icon",
                                               "Open control center", "Ignore"};
inline constexpr int kBootTemperatures = 61; // "0" to "-60"
inline constexpr int kBootIndexDefault = 33; // "-33"

// A list's selection as a list box keeps it: an entry outside the list selects nothing (-1).
inline int ListIndex(int index, qsizetype count)
{
    return index >= 0 && index < count ? index : -1;
}

} // namespace koldan
