#include "settings/SettingsKey.h"

#include "settings/IniText.h"
#include "settings/RegistryValue.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsReport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace koldan {

namespace {

// A damaged file is told by the reading function below and remembered for as long as the
// file stays as it was: the settings library hands a file it has read on to later instances
// without reading it again.
struct DamagedFile {
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

std::optional<DamagedFile>& LastDamage()
{
    static std::optional<DamagedFile> damage; // the user-interface thread only
    return damage;
}

bool Unchanged(const DamagedFile& damage, const QString& path)
{
    const QFileInfo file(path);
    return damage.path == path && file.exists() && file.size() == damage.size &&
           file.lastModified() == damage.modified;
}

bool IsDamaged(const QString& path)
{
    const std::optional<DamagedFile>& damage = LastDamage();
    return damage && Unchanged(*damage, path);
}

#ifndef Q_OS_WIN
// What could be read is used even from a damaged file, so reading always succeeds; the
// damage is noted apart (the library would drop everything read from a file it is told
// is damaged).
bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& values)
{
    const QString path =
        qobject_cast<QFile*>(&device) ? static_cast<QFile&>(device).fileName() : QString();
    const IniText::Parsed parsed = IniText::Parse(device.readAll());
    values = parsed.values;
    std::optional<DamagedFile>& damage = LastDamage();
    if (parsed.damaged) {
        const QFileInfo file(path);
        damage = DamagedFile{path, file.size(), file.lastModified()};
    } else if (damage && damage->path == path) {
        damage.reset();
    }
    return true;
}

// The library's own writer leaves the new copy to a buffered write whose failure it does not
// check: a full disk then gets a cut-short copy renamed over the file as if it were whole.
// Here every byte is written, flushed and synced before the library renames the copy over the
// file; on any refusal the library drops the copy and reports the file as not written.
bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& values)
{
    const QByteArray text = IniText::Format(values);
    auto* file = qobject_cast<QFileDevice*>(&device);
    return file && file->write(text) == text.size() && file->flush() &&
           ::fsync(file->handle()) == 0;
}

QSettings::Format SettingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadSettingsFile, WriteSettingsFile);
    return format;
}
#endif

std::unique_ptr<QSettings> OpenSettings()
{
#ifdef Q_OS_WIN
    auto settings = std::make_unique<QSettings>(
        QStringLiteral("HKEY_LOCAL_MACHINE\\software\\Arvenic\\Frostik controler"),
        QSettings::NativeFormat);
#else
    // Per user: a machine-wide file would refuse a normal user's writes.
    auto settings =
        std::make_unique<QSettings>(SettingsFormat(), QSettings::UserScope,
                                    QStringLiteral("Arvenic"), QStringLiteral("Frostik controler"));
#endif
    settings->setFallbacksEnabled(false);
    return settings;
}

[[noreturn]] void Fail(const char* format, const QString& name)
{
    throw SettingsError(QString::fromLatin1(format).arg(name).toStdString());
}

// A refused write: the message names the value, the file and the system's reason.
[[noreturn]] void FailWrite(const QString& name, const QString& why)
{
    throw SettingsError(
        (QStringLiteral("Failed to set data for '%1': ").arg(name) + why).toStdString());
}

QString Reason(const QString& systemText)
{
    return systemText.isEmpty() ? QStringLiteral("unknown error") : systemText;
}

// One cause of trouble with one file: told once while it lasts.
QString Cause(const QString& path, const QString& reason)
{
    return path + '\n' + reason;
}

QString NotSaved(const QString& path, const QString& reason)
{
    // The reason first: a narrow status bar cuts the end of a long path.
    return QStringLiteral("Settings not saved (%1): %2").arg(reason, path);
}

QString DamagedNotice(const QString& path)
{
    return QStringLiteral("The settings file \"%1\" is damaged: what could be read is used, and "
                          "the file as it was is kept as \"%2\".")
        .arg(path, SettingsFile::DamagedCopyPath(path));
}

} // namespace

SettingsKey::SettingsKey(bool exists) : settings_(OpenSettings()), exists_(exists) {}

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
    SettingsKey key(QFileInfo::exists(Location()));
    key.CheckFileForLoad();
    return key;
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

void SettingsKey::CheckFileForLoad()
{
    if (!exists_)
        return;
    const QString path = settings_->fileName();
    if (settings_->status() == QSettings::AccessError) {
        exists_ = false;
        const QString reason = Reason(SettingsFile::ReadProblem(path));
        if (SettingsReport::FirstTimeOf(Cause(path, reason)))
            SettingsReport::Tell(QStringLiteral("The settings file \"%1\" cannot be read (%2); "
                                                "the defaults are used.")
                                     .arg(path, reason));
    } else if (IsDamaged(path)) {
        const SettingsFile::KeptCopy kept = SettingsFile::KeepDamagedCopy(path);
        const QString copy = SettingsFile::DamagedCopyPath(path);
        if (kept.madeNow)
            SettingsReport::Tell(DamagedNotice(path));
        else if (!kept.problem.isEmpty() && SettingsReport::FirstTimeOf(Cause(copy, kept.problem)))
            SettingsReport::Tell(QStringLiteral("The settings file \"%1\" is damaged and cannot be "
                                                "kept as \"%2\" (%3); it is not rewritten.")
                                     .arg(path, copy, kept.problem));
    }
}

std::optional<QString> SettingsKey::Stored(const QString& name) const
{
    if (!exists_)
        return std::nullopt;
    if (settings_->status() == QSettings::AccessError)
        Fail("Failed to get data for '%1'", name);
    const QVariant value = settings_->value(name);
    if (!value.isValid())
        return std::nullopt;
    // An unquoted text with commas, as people write it, reads as a list of its parts.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    if (value.typeId() != QMetaType::QString)
        Fail("Invalid data type for '%1'", name); // another structure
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
    const std::optional<QString> stored = Stored(name);
    if (!stored)
        return std::nullopt;
    const std::optional<bool> value = DecodeBoolean(*stored);
    if (!value)
        Fail("Invalid data type for '%1'", name);
    return value;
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

std::optional<bool> SettingsKey::KeepDamagedFileBeforeRewrite(const QString& name)
{
    const QString path = settings_->fileName();
    const SettingsFile::KeptCopy kept = SettingsFile::KeepDamagedCopy(path);
    if (kept.problem.isEmpty())
        return kept.madeNow;
    // Rewriting would lose what could not be parsed: the file stays as it is.
    const QString copy = SettingsFile::DamagedCopyPath(path);
    if (SettingsReport::FirstTimeOf(Cause(copy, kept.problem), NotSaved(copy, kept.problem)))
        FailWrite(name,
                  QStringLiteral("the damaged settings file \"%1\" cannot be kept as \"%2\" (%3)")
                      .arg(path, copy, kept.problem));
    return std::nullopt;
}

bool SettingsKey::Written(const QString& name, const QString& stored, bool wasClean)
{
    if (settings_->status() == QSettings::NoError)
        return true;
    if (wasClean)
        return false;
    // The status keeps the first error of this instance, met before this write: whether the
    // write landed shows in what the file holds now.
    std::unique_ptr<QSettings> reread = OpenSettings();
    if (reread->status() != QSettings::NoError || reread->value(name) != QVariant(stored))
        return false;
    settings_ = std::move(reread);
    return true;
}

void SettingsKey::Write(const QString& name, const QString& stored)
{
    bool keptDamaged = false;
    const bool damaged = IsDamaged(settings_->fileName());
    if (damaged) {
        const std::optional<bool> kept = KeepDamagedFileBeforeRewrite(name);
        if (!kept)
            return; // no copy, no rewrite; the user has been told
        keptDamaged = *kept;
    }
    const bool wasClean = settings_->status() == QSettings::NoError;
    const QVariant previous = settings_->value(name);
    // Some values are stored every few seconds for as long as the program runs; rewriting
    // the file with what it already holds would only wear the disk. A damaged file is
    // rewritten whole (its copy is kept).
    if (previous == QVariant(stored) && wasClean && !damaged)
        return;
    settings_->setValue(name, stored);
    settings_->sync();
    if (Written(name, stored, wasClean)) {
        SettingsReport::FileWorks();
        if (keptDamaged)
            SettingsReport::Tell(DamagedNotice(settings_->fileName()));
        return;
    }
    // Put the value back as it was, so that a later sync cannot land the write that was
    // reported as refused.
    if (previous.isValid())
        settings_->setValue(name, previous);
    else
        settings_->remove(name);
    const QString path = settings_->fileName();
    const QString reason = Reason(SettingsFile::WriteProblem(path));
    if (SettingsReport::FirstTimeOf(Cause(path, reason), NotSaved(path, reason)))
        FailWrite(
            name,
            QStringLiteral("the settings file \"%1\" cannot be written (%2)").arg(path, reason));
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
