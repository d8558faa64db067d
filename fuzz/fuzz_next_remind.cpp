// The stored date of the next log size reminder as anything may have left it: the fuzzer's
// bytes are the stored binary value. Eight bytes are read as that date, bit for bit; any other
// length is refused with the wrong-type error. A date written and read back is the same date.
#include "logs/NextRemind.h"
#include "platform/MessageBox.h"
#include "settings/SettingsKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace koldan;

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

quint64 Bits(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A private settings folder, removed at exit: the fuzzer never touches the user's file.
    static char folder[] = "/tmp/koldan-fuzz-remind-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    static QCoreApplication app(*argc, *argv);
    SetMessagePresenter([](const QString& text) { Check(!text.isEmpty(), "an empty message"); });
    QDir().mkpath(QFileInfo(SettingsKey::Location()).path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray stored(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SettingsKey::OpenForStore().WriteBinary(QStringLiteral("Next Remind"), stored);

    std::optional<double> next;
    try {
        next = ReadNextRemind();
        Check(size == 8, "a value of another length than 8 bytes read as a date");
    } catch (const SettingsError& error) {
        Check(size != 8, "an 8-byte value refused");
        Check(std::string(error.what()) == "Invalid data type for 'Next Remind'",
              "another error than the wrong type");
        return 0;
    }
    Check(next.has_value(), "a stored value read as missing");
    Check(Bits(*next) == qFromLittleEndian<quint64>(data), "the date is not the stored bytes");

    WriteNextRemind(*next);
    const std::optional<double> again = ReadNextRemind();
    Check(again && Bits(*again) == Bits(*next), "a date written and read back differs");
    return 0;
}
