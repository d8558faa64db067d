#include "settings/RegistryValue.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace koldan {

namespace {

const QString kIntegerTag = QStringLiteral("dword:");
const QString kBinaryTag = QStringLiteral("hex:");
const QString kTextTag = QStringLiteral("sz:");

// QString's own number parsing takes signs, blanks and "0x" prefixes, so that a damaged
// value would still read as a number: every digit is checked here first.
bool AllHexDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

bool AllDecimalDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<int> DecodeTypedInteger(QStringView body)
{
    if (body.size() != 8 || !AllHexDigits(body))
        return std::nullopt;
    return static_cast<int>(body.toUInt(nullptr, 16));
}

// A whole number as a person writes it: an optional minus and decimal digits.
std::optional<int> DecodePlainInteger(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.mid(1) : text;
    if (!AllDecimalDigits(digits) || digits.size() > 10)
        return std::nullopt;
    const qint64 magnitude = digits.toLongLong();
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

QString EncodeInteger(int value)
{
    return kIntegerTag + QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QChar('0'));
}

QString EncodeText(const QString& text)
{
    const bool looksTyped =
        text.startsWith(kIntegerTag) || text.startsWith(kBinaryTag) || text.startsWith(kTextTag);
    return looksTyped ? kTextTag + text : text;
}

QString EncodeBinary(const QByteArray& bytes)
{
    QStringList pairs;
    for (char byte : bytes)
        pairs << QStringLiteral("%1").arg(static_cast<quint8>(byte), 2, 16, QChar('0'));
    return kBinaryTag + pairs.join(',');
}

std::optional<int> DecodeInteger(const QString& stored)
{
    if (stored.startsWith(kIntegerTag))
        return DecodeTypedInteger(QStringView(stored).mid(kIntegerTag.size()));
    return DecodePlainInteger(stored);
}

std::optional<bool> DecodeBoolean(const QString& stored)
{
    if (stored.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (stored.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<int> value = DecodeInteger(stored);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

std::optional<QString> DecodeText(const QString& stored)
{
    if (stored.startsWith(kTextTag))
        return stored.mid(kTextTag.size());
    if (stored.startsWith(kIntegerTag) || stored.startsWith(kBinaryTag))
        return std::nullopt;
    return stored;
}

std::optional<QByteArray> DecodeBinary(const QString& stored)
{
    if (!stored.startsWith(kBinaryTag))
        return std::nullopt;
    QByteArray bytes;
    const QStringView body = QStringView(stored).mid(kBinaryTag.size());
    if (body.isEmpty())
        return bytes;
    for (QStringView pair : body.split(u',')) {
        if (pair.size() != 2 || !AllHexDigits(pair))
            return std::nullopt;
        bytes.append(static_cast<char>(pair.toUInt(nullptr, 16)));
    }
    return bytes;
}

} // namespace koldan
