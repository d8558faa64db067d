#include "display/DisplayLine2.h"

#include "status/Conversions.h"

namespace koldan {

QByteArray DegreeMark(std::uint8_t displayTypeLetter)
{
    switch (displayTypeLetter) {
    case 'W':
        return QByteArray(1, static_cast<char>(0xB2));
    case 'E':
        return QByteArray(1, static_cast<char>(0xDF));
    default:
        return {};
    }
}

namespace {

QByteArray Piece(const DisplayLine2Values& values, int parameter)
{
    if (parameter >= 0 && parameter <= 4) {
        // Temperatures are stored in Celsius; CtoF converts only for output.
        const int celsius = values.temperatures[parameter];
        return QByteArray::number(values.useCelsius ? celsius : CtoF(celsius)) +
               DegreeMark(values.displayTypeLetter);
    }
    switch (parameter) {
    case ParamCpuSpeed:
        return QByteArray::number(values.speed) + "MHz";
    case ParamCpuLoad:
        return QByteArray::number(values.load) + "%";
    case ParamBlank:
        return QByteArray(4, ' ');
    default:
        return {}; // nothing chosen
    }
}

} // namespace

QByteArray ComposeLine2(const DisplayLine2Values& values)
{
    // Defaults with speed 3600, load 12 and sensor 1 at 5 on an 'E' display give "3600MHz 12% 5"
    // plus the 0xDF mark; an empty slot still keeps its spaces, so two spaces follow.
    return Piece(values, values.parameters[0]) + ' ' + Piece(values, values.parameters[1]) + ' ' +
           Piece(values, values.parameters[2]);
}

QString DisplayGlyphs(const QByteArray& bytes)
{
    QString text;
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        // Both degree-mark bytes are drawn as U+00B0; every other byte is taken as the Latin-1
        // character of that code.
        text += (code == 0xB2 || code == 0xDF) ? QChar(0xB0) : QChar(code);
    }
    return text;
}

} // namespace koldan
