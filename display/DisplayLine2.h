// Line 2 of the unit's front panel: three chosen live values. It is composed as bytes, as
// the display receives them: its degree mark is one byte of the display's own character set.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace koldan {

enum DisplayParameter {
    ParamEvaporator = 0, // 0 to 4: sensors 1 to 5
    ParamCpuSpeed = 5,
    ParamCpuLoad = 6,
    ParamBlank = 7,
};

struct DisplayLine2Values {
    std::array<int, 3> parameters{ParamCpuSpeed, ParamCpuLoad, ParamEvaporator}; // -1: none
    std::array<int, 5> temperatures{}; // whole degrees Celsius
    bool useCelsius = true;
    std::uint8_t displayTypeLetter = 0;
    std::int32_t speed = 0;
    std::int32_t load = 0;
};

// The byte after every temperature: 0xB2 on a 'W' display, 0xDF on an 'E' one, none else.
QByteArray DegreeMark(std::uint8_t displayTypeLetter);
QByteArray ComposeLine2(const DisplayLine2Values& values);
// Display bytes as the unit's character set draws them (its degree marks as '°').
QString DisplayGlyphs(const QByteArray& bytes);

} // namespace koldan
