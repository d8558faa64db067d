/*
 * Reads and writes the date of the next reminder in the settings as 8 bytes. The double's bits are
 * copied into a 64-bit integer and put in little-endian order, so the stored bytes are the same on
 * any host, and reading reverses the same two steps.
 */
#include "logs/NextRemind.h"

#include "settings/SettingsKey.h"

#include <QFileInfo>
#include <QtEndian>
#include <cstring>

namespace koldan {

namespace {
const QString kName = QStringLiteral("Next Remind");
constexpr qsizetype kSize = 8;
} // namespace

std::optional<double> ReadNextRemind()
{
    // Settings the program cannot open count as holding no date: the reminder is due.
    const QFileInfo location(SettingsKey::Location());
    if (location.exists() && !location.isReadable())
        return std::nullopt;
    const std::optional<QByteArray> bytes = SettingsKey::OpenForLoad().ReadBinary(kName);
    if (!bytes)
        return std::nullopt;
    // A value of any other length, for example 4 bytes, throws here instead of being read past its
    // end.
    if (bytes->size() != kSize)
        throw SettingsError(QStringLiteral("Invalid data type for '%1'").arg(kName).toStdString());
    const quint64 bits = qFromLittleEndian<quint64>(bytes->constData());
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WriteNextRemind(double next)
{
    quint64 bits = 0;
    std::memcpy(&bits, &next, sizeof bits);
    QByteArray bytes(kSize, '\0');
    qToLittleEndian(bits, bytes.data());
    SettingsKey::OpenForStore().WriteBinary(kName, bytes);
}

} // namespace koldan
