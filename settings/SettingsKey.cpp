#include "settings/SettingsKey.h"

#include "settings/RegistryValue.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace koldan {

namespace {

std::unique_ptr<QSettings> OpenSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_LOCAL_MACHINE\\software\\Arvenic\\Frostik controler"),
        QSettings::NativeFormat);
#else
    // Per user: a machine-wide file would refuse a normal user's writes.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Arvenic"),
                                       QStringLiteral("Frostik controler"));
#endif
}

[[noreturn]] void Fail(const char* format, const QString& name)
{
    throw SettingsError(QString::fromLatin1(format).arg(name).toStdString());
}

} // namespace

SettingsKey::SettingsKey(bool exists) : settings_(OpenSettings()), exists_(exists)
{
    settings_->setFallbacksEnabled(false);
}

SettingsKey::~SettingsKey() = default;
SettingsKey::SettingsKey(SettingsKey&&) noexcept = default;
SettingsKey& SettingsKey::operator=(SettingsKey&&) noexcept = default;

QString SettingsKey::Location()
{
    return OpenSettings()->fileName();
}

SettingsKey SettingsKey::OpenForLoad()
{
#ifdef Q_OS_WIN
    return SettingsKey(true);
#else
    return SettingsKey(QFileInfo::exists(Location()));
#endif
}

SettingsKey SettingsKey::OpenForStore()
{
    return SettingsKey(true);
}

void SettingsKey::DeleteKey()
{
    std::unique_ptr<QSettings> settings = OpenSettings();
    settings->clear();
    settings->sync();
#ifndef Q_OS_WIN
    QFile::remove(settings->fileName());
#endif
}

std::optional<QString> SettingsKey::Stored(const QString& name) const
{
    if (!exists_)
        return std::nullopt;
    if (settings_->status() != QSettings::NoError)
        Fail("Failed to get data for '%1'", name);
    const QVariant value = settings_->value(name);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        Fail("Invalid data type for '%1'", name); // a list or another structure
    return value.toString();
}

std::optional<int> SettingsKey::ReadInteger(const QString& name) const
{
    const std::optional<QString> stored = Stored(name);
    if (!stored)
        return std::nullopt;
    const std::optional<int> value = DecodeInteger(*stored);
    if (!value)
        Fail("Invalid data type for '%1'", name);
    return value;
}

std::optional<bool> SettingsKey::ReadBoolean(const QString& name) const
{
    const std::optional<int> value = ReadInteger(name);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

std::optional<QString> SettingsKey::ReadText(const QString& name) const
{
    const std::optional<QString> stored = Stored(name);
    if (!stored)
        return std::nullopt;
    const std::optional<QString> text = DecodeText(*stored);
    if (!text)
        Fail("Invalid data type for '%1'", name);
    return text;
}

std::optional<QByteArray> SettingsKey::ReadBinary(const QString& name) const
{
    const std::optional<QString> stored = Stored(name);
    if (!stored)
        return std::nullopt;
    const std::optional<QByteArray> bytes = DecodeBinary(*stored);
    if (!bytes)
        Fail("Invalid data type for '%1'", name);
    return bytes;
}

void SettingsKey::Write(const QString& name, const QString& stored)
{
    if (settings_->status() == QSettings::FormatError) {
        // A damaged file is left for the user to inspect rather than overwritten.
        Fail("Failed to set data for '%1'", name);
    }
    const QVariant previous = settings_->value(name);
    // Some values are stored every few seconds for as long as the program runs; rewriting
    // the file with what it already holds would only wear the disk.
    if (previous == QVariant(stored) && settings_->status() == QSettings::NoError)
        return;
    settings_->setValue(name, stored);
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        // Put the value back as it was, so that a later sync cannot land the write that
        // was reported as refused.
        if (previous.isValid())
            settings_->setValue(name, previous);
        else
            settings_->remove(name);
        Fail("Failed to set data for '%1'", name);
    }
}

void SettingsKey::WriteInteger(const QString& name, int value)
{
    Write(name, EncodeInteger(value));
}

void SettingsKey::WriteBoolean(const QString& name, bool value)
{
    Write(name, EncodeInteger(value ? 1 : 0));
}

void SettingsKey::WriteText(const QString& name, const QString& text)
{
    Write(name, EncodeText(text));
}

void SettingsKey::WriteBinary(const QString& name, const QByteArray& bytes)
{
    Write(name, EncodeBinary(bytes));
}

} // namespace koldan
