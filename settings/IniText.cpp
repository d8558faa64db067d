#include "settings/IniText.h"

#include <QStringDecoder>
#include <QStringList>
#include <map>

namespace koldan::IniText {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char16_t c)
{
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// One line of the file from `pos` on: its text, where its first unquoted '=' is (-1: none).
// A quoted part and a backslash-escaped line end carry the line on; an unquoted ';' starts a
// comment to the end of the line. Returns false at the end of the text.
bool NextLine(QByteArrayView text, qsizetype& pos, QByteArrayView& line, qsizetype& equals)
{
    const qsizetype size = text.size();
    for (;;) {
        while (pos < size && IsBlank(text[pos]))
            ++pos;
        if (pos == size)
            return false;
        if (text[pos] != ';')
            break;
        while (pos < size && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
    }
    const qsizetype start = pos;
    bool quoted = false;
    equals = -1;
    qsizetype end = pos;
    for (; end < size; ++end) {
        const char c = text[end];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\') {
            if (end + 1 < size)
                ++end;
            if (end + 1 < size && (text[end] == '\n' || text[end] == '\r') &&
                (text[end + 1] == '\n' || text[end + 1] == '\r') && text[end + 1] != text[end])
                ++end;
        } else if (quoted) {
            continue;
        } else if (c == '=' && equals < 0) {
            equals = end - start;
        } else if (c == '\n' || c == '\r' || c == ';') {
            break;
        }
    }
    line = text.sliced(start, end - start);
    pos = end;
    if (pos < size && text[pos] == ';') // the rest of the line is a comment
        while (pos < size && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
    return true;
}

// QString::fromUtf8 drops a leading byte-order mark; inside the file it is a character of
// the name or value it starts, and a value written back must read back the same.
QString DecodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// "%XX" and "%UXXXX" stand for one character each, a backslash for a slash.
QString UnescapeName(QByteArrayView bytes)
{
    const QString text = DecodeUtf8(bytes);
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\\') {
            name += '/';
            continue;
        }
        if (c == '%') {
            const bool wide = i + 1 < text.size() && text[i + 1] == 'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            bool ok = first + digits <= text.size();
            const ushort code = ok ? text.sliced(first, digits).toUShort(&ok, 16) : 0;
            if (ok) {
                name += QChar(code);
                i = first + digits - 1;
                continue;
            }
        }
        name += c;
    }
    return name;
}

// A name as the settings library looks it up: no slash at its start or end, none doubled.
QString Normalized(const QString& name)
{
    return name.split('/', Qt::SkipEmptyParts).join('/');
}

// The character a backslash and a letter stand for; none for anything else.
QChar NamedEscape(char16_t letter)
{
    switch (letter) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '\'':
    case '?':
    case '\\':
        return QChar(letter);
    default:
        return {};
    }
}

bool IsSpace(QChar c)
{
    return c == ' ' || c == '\t';
}

// The parts of a value, separated by unquoted commas; more than one makes a list. Quotes keep
// blanks, commas and semicolons; a backslash escapes a character, gives one by its number or
// carries the value on to the next line. Blanks are dropped at the start of a part and after
// a closing quote, and at the end of a part with no quotes (up to the last escape).
QStringList UnescapeValue(QByteArrayView bytes, bool& isList)
{
    const QString text = DecodeUtf8(bytes);
    const qsizetype size = text.size();
    QStringList parts;
    QString part;
    bool quoted = false;     // inside quotes
    bool partQuoted = false; // the part has quotes: its blanks stay
    qsizetype keep = 0;      // what the trailing blanks cannot take back
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && IsSpace(text[i]))
            ++i;
        keep = part.size();
    };
    const auto endPart = [&] {
        if (!partQuoted)
            while (part.size() > keep && IsSpace(part.back()))
                part.chop(1);
        parts << part;
        part.clear();
        partQuoted = false;
    };
    const auto number = [&](int base, uint first) {
        uint code = first;
        for (; i < size; ++i) {
            const char16_t d = text[i].unicode();
            if (base == 8 ? (d < '0' || d > '7') : !IsHexDigit(d))
                break;
            code = code * static_cast<uint>(base) + static_cast<uint>(HexValue(d));
        }
        part += QChar(static_cast<char16_t>(code));
    };

    isList = false;
    skipBlanks();
    while (i < size) {
        const char16_t c = text[i++].unicode();
        if (c == '\\') {
            if (i == size)
                break;
            const char16_t e = text[i++].unicode();
            const QChar named = NamedEscape(e);
            if (!named.isNull())
                part += named;
            else if (e == 'x' && i < size && IsHexDigit(text[i].unicode()))
                number(16, 0);
            else if (e >= '0' && e <= '7')
                number(8, e - '0');
            else if ((e == '\n' || e == '\r') && i < size && (text[i] == '\n' || text[i] == '\r') &&
                     text[i] != e)
                ++i; // a line end of two characters
            // any other escaped character is dropped
            keep = part.size();
        } else if (c == '"') {
            quoted = !quoted;
            partQuoted = true;
            if (quoted)
                keep = part.size();
            else
                skipBlanks();
        } else if (c == ',' && !quoted) {
            endPart();
            isList = true;
            skipBlanks();
        } else {
            part += QChar(c);
        }
    }
    endPart();
    return parts;
}

// A value as the settings library reads it: "@@" stands for a leading "@"; other texts
// starting with "@" and ending in ")" are the library's own structures.
// A structure's text kept as it stands, closed where the file's end cut it short: a quote
// still open is closed and an escape with nothing after it is dropped, so that the text
// written back in the middle of a file does not run on into the lines after it.
QByteArray SelfContained(QByteArrayView bytes)
{
    QByteArray text = bytes.toByteArray();
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == '\\') {
            if (i + 1 == text.size()) {
                text.chop(1);
                break;
            }
            ++i;
        }
    }
    if (quoted)
        text += '"';
    return text;
}

QVariant ValueOf(QByteArrayView bytes)
{
    bool isList = false;
    QStringList parts = UnescapeValue(bytes, isList);
    for (QString& part : parts) {
        if (part.startsWith(QLatin1String("@@"))) {
            part.remove(0, 1);
        } else if (part.startsWith(QLatin1String("@String(")) && part.endsWith(')')) {
            // how a text holding a NUL is written, alone or as a part of a list
            part = part.sliced(8, part.size() - 9);
        } else if (part.startsWith('@') && (isList || part.endsWith(')'))) {
            if (!isList && part == QLatin1String("@Invalid()"))
                return {};
            return QVariant::fromValue(Verbatim{SelfContained(bytes.trimmed())});
        }
    }
    if (isList)
        return parts;
    return parts.first();
}

void AppendHex(QString& out, char16_t code)
{
    out += QStringLiteral("\\x") + QString::number(code, 16);
}

QByteArray EscapeName(const QString& name)
{
    QByteArray out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/')
            out += '\\';
        else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                 u == '_' || u == '-' || u == '.')
            out += static_cast<char>(u);
        else if (u <= 0xff)
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += "%U" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
    }
    return out;
}

QByteArray EscapeText(QString text)
{
    if (text.contains(QChar(0)))
        text = QStringLiteral("@String(") + text + ')';
    else if (text.startsWith('@'))
        text.prepend('@');
    QString out;
    bool quote = false;
    bool afterHex = false; // a digit right after a number escape would join it
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ';' || u == ',' || u == '=')
            quote = true;
        if (afterHex && IsHexDigit(u)) {
            AppendHex(out, u);
            continue;
        }
        afterHex = false;
        switch (u) {
        case '\a':
            out += QLatin1String("\\a");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\v':
            out += QLatin1String("\\v");
            break;
        case '"':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            if (u == 0) {
                out += QLatin1String("\\0");
                afterHex = true;
            } else if (u < 0x20) {
                AppendHex(out, u);
                afterHex = true;
            } else {
                out += c;
            }
        }
    }
    if (quote || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out.toUtf8();
}

QByteArray FormatValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Verbatim>())
        return value.value<Verbatim>().text;
    if (!value.isValid())
        return "@Invalid()";
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList parts = value.toStringList();
        if (parts.isEmpty())
            return "@Invalid()";
        QByteArrayList escaped;
        for (const QString& part : parts)
            escaped << EscapeText(part);
        return escaped.join(", ");
    }
    return EscapeText(value.toString());
}

} // namespace

Parsed Parse(QByteArrayView text)
{
    Parsed parsed;
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    QString section;
    qsizetype pos = 0;
    QByteArrayView line;
    qsizetype equals = -1;
    while (NextLine(text, pos, line, equals)) {
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0) {
                parsed.damaged = true;
                close = line.size();
            }
            const QByteArrayView name = line.sliced(1, close - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + '/';
            else
                section = UnescapeName(name) + '/';
            continue;
        }
        const QByteArrayView name = equals < 0 ? QByteArrayView() : line.first(equals).trimmed();
        const QString key = name.isEmpty() ? QString() : Normalized(section + UnescapeName(name));
        if (key.isEmpty()) {
            parsed.damaged = true;
            continue;
        }
        parsed.values.insert(key, ValueOf(line.sliced(equals + 1)));
    }
    return parsed;
}

QByteArray Format(const QSettings::SettingsMap& values)
{
    // Values outside any section go under "[General]", first.
    std::map<QString, QByteArray> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf('/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section] +=
            EscapeName(it.key().mid(slash + 1)) + '=' + FormatValue(it.value()) + '\n';
    }
    QByteArray text;
    for (const auto& [section, lines] : sections) {
        if (!text.isEmpty())
            text += '\n';
        const QByteArray name = EscapeName(section);
        if (name.isEmpty())
            text += "[General]\n";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            text += "[%" + name + "]\n";
        else
            text += '[' + name + "]\n";
        text += lines;
    }
    return text;
}

} // namespace koldan::IniText
