// The settings file as anyone may have left it: the fuzzer writes the whole file, the
// program's key reads every value it knows and every key the file holds, and the value
// decoders take every line's value. Beyond "no crash": a typed value is read only in its
// exact form, the key sees the values the file's reader finds, a file the program writes
// reads back as the same values, and a value the program read, stored again and read back
// is the same value.
#include "platform/MessageBox.h"
#include "settings/IniText.h"
#include "settings/RegistryValue.h"
#include "settings/SettingsKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace koldan;

namespace {

void Check(bool condition, const char* what, const QString& value = {})
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s [%s]\n", what, qUtf8Printable(value));
        std::abort();
    }
}

// The names the program reads and writes.
const char* const kProgramNames[] = {"Sensor1Warn",
                                     "Sensor1SDN",
                                     "Sensor2",
                                     "Sensor2HL",
                                     "Sensor2Warn",
                                     "Sensor2SDN",
                                     "Sensor3",
                                     "Sensor3HL",
                                     "Sensor3Warn",
                                     "Sensor3SDN",
                                     "Sensor4",
                                     "Sensor4HL",
                                     "Sensor4Warn",
                                     "Sensor4SDN",
                                     "Sensor5",
                                     "Sensor5HL",
                                     "Sensor5Warn",
                                     "Sensor5SDN",
                                     "Param1Index",
                                     "Param2Index",
                                     "Param3Index",
                                     "DisplayLine1P",
                                     "DisplayLine1S",
                                     "BootIndex",
                                     "FahrenCel",
                                     "Display Update Interval",
                                     "Warning handling Index",
                                     "Next Remind",
                                     "Report address"};

bool IsHex(QChar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), IsHex);
}

// "hex:" then nothing, or two hex digits per byte with commas between.
bool IsBinaryBody(QStringView body)
{
    if (body.isEmpty())
        return true;
    if ((body.size() + 1) % 3 != 0)
        return false;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (i % 3 == 2 ? body[i] != ',' : !IsHex(body[i]))
            return false;
    return true;
}

void CheckDecoders(const QString& stored)
{
    const std::optional<int> integer = DecodeInteger(stored);
    if (stored.startsWith("dword:")) {
        Check(integer.has_value() == (stored.size() == 14 && AllHex(QStringView(stored).mid(6))),
              "integer read in a form other than eight hex digits", stored);
        if (integer)
            Check(EncodeInteger(*integer).compare(stored, Qt::CaseInsensitive) == 0,
                  "integer stored differently from how it was read", stored);
    }
    if (integer)
        Check(DecodeInteger(EncodeInteger(*integer)) == integer, "integer round trip", stored);

    const std::optional<QByteArray> bytes = DecodeBinary(stored);
    if (stored.startsWith("hex:")) {
        Check(bytes.has_value() == IsBinaryBody(QStringView(stored).mid(4)),
              "binary read in a form other than hex pairs", stored);
        if (bytes)
            Check(EncodeBinary(*bytes).compare(stored, Qt::CaseInsensitive) == 0,
                  "binary stored differently from how it was read", stored);
    }
    if (bytes)
        Check(DecodeBinary(EncodeBinary(*bytes)) == bytes, "binary round trip", stored);

    const std::optional<QString> text = DecodeText(stored);
    if (stored.startsWith("sz:"))
        Check(text == stored.mid(3), "marked text", stored);
    if (text)
        Check(DecodeText(EncodeText(*text)) == text, "text round trip", stored);
}

enum class Kind { Integer, Boolean, Binary, Text };

struct Read {
    QString name;
    Kind kind;
    QVariant value;
};

// The first form the value reads in, or nothing.
std::optional<Read> ReadAny(const SettingsKey& key, const QString& name)
{
    const auto attempt = [](auto read) -> std::optional<QVariant> {
        try {
            if (auto value = read())
                return QVariant::fromValue(*value);
        } catch (const SettingsError&) {
        }
        return std::nullopt;
    };
    if (auto v = attempt([&] { return key.ReadInteger(name); }))
        return Read{name, Kind::Integer, *v};
    if (auto v = attempt([&] { return key.ReadBoolean(name); }))
        return Read{name, Kind::Boolean, *v};
    if (auto v = attempt([&] { return key.ReadBinary(name); }))
        return Read{name, Kind::Binary, *v};
    if (auto v = attempt([&] { return key.ReadText(name); }))
        return Read{name, Kind::Text, *v};
    return std::nullopt;
}

QVariant ReadAgain(const SettingsKey& key, const Read& read)
{
    switch (read.kind) {
    case Kind::Integer:
        return QVariant::fromValue(key.ReadInteger(read.name).value_or(-1));
    case Kind::Boolean:
        return QVariant::fromValue(key.ReadBoolean(read.name).value_or(false));
    case Kind::Binary:
        return QVariant::fromValue(key.ReadBinary(read.name).value_or(QByteArray("absent")));
    case Kind::Text:
        return QVariant::fromValue(key.ReadText(read.name).value_or(QString("absent")));
    }
    return {};
}

void Store(SettingsKey& key, const Read& read)
{
    switch (read.kind) {
    case Kind::Integer:
        key.WriteInteger(read.name, read.value.toInt());
        break;
    case Kind::Boolean:
        key.WriteBoolean(read.name, read.value.toBool());
        break;
    case Kind::Binary:
        key.WriteBinary(read.name, read.value.toByteArray());
        break;
    case Kind::Text:
        key.WriteText(read.name, read.value.toString());
        break;
    }
}

bool PlainName(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == ' ';
    });
}

int gRound = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A private settings folder, removed at exit: the fuzzer never touches the user's file.
    static char folder[] = "/tmp/koldan-fuzz-settings-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    static QCoreApplication app(*argc, *argv);
    // What the user would be told about a damaged or unreadable file: some text, no window.
    SetMessagePresenter([](const QString& text) { Check(!text.isEmpty(), "an empty message"); });
    QDir().mkpath(QFileInfo(SettingsKey::Location()).path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& line : file.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        CheckDecoders(QString::fromUtf8(equals < 0 ? line : line.mid(equals + 1)));
    }

    const QString location = SettingsKey::Location();
    {
        QFile out(location);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            std::abort();
    }
    // A new modification time each round, so that no cached copy of the last file is used.
    const timespec stamp{1000000 + ++gRound, 0};
    const timespec times[2] = {stamp, stamp};
    ::utimensat(AT_FDCWD, QFile::encodeName(location).constData(), times, 0);

    // What the file's reader makes of it is what the program's key sees, and what its writer
    // makes of that reads back as the same values.
    const IniText::Parsed parsed = IniText::Parse(file);
    const IniText::Parsed again = IniText::Parse(IniText::Format(parsed.values));
    Check(!again.damaged, "a written file reads as damaged");
    Check(again.values == parsed.values, "a written file reads back differently");

    QStringList names;
    for (const char* name : kProgramNames)
        names << QString::fromLatin1(name);
    const SettingsKey loaded = SettingsKey::OpenForLoad();
    for (auto it = parsed.values.constBegin(); it != parsed.values.constEnd(); ++it) {
        if (!names.contains(it.key()) && names.size() < 64)
            names << it.key();
        if (it.value().typeId() != QMetaType::QString || !PlainName(it.key()))
            continue;
        const std::optional<QString> text = DecodeText(it.value().toString());
        try {
            Check(loaded.ReadText(it.key()) == text, "the key reads a value other than the file's",
                  it.key());
        } catch (const SettingsError&) {
            Check(!text, "a readable text refused", it.key());
        }
    }

    std::vector<Read> reads;
    {
        const SettingsKey key = SettingsKey::OpenForLoad();
        for (const QString& name : names)
            if (auto read = ReadAny(key, name); read && PlainName(name) && reads.size() < 8)
                reads.push_back(*read);
    }
    if (reads.empty())
        return 0;

    std::vector<Read> stored;
    {
        SettingsKey key = SettingsKey::OpenForStore();
        for (const Read& read : reads) {
            try {
                Store(key, read);
                stored.push_back(read);
            } catch (const SettingsError&) {
                // a file that did not parse is not overwritten
            }
        }
    }
    const SettingsKey key = SettingsKey::OpenForLoad();
    for (const Read& read : stored)
        Check(ReadAgain(key, read) == read.value, "value read back differs from the one stored",
              read.name);
    return 0;
}
