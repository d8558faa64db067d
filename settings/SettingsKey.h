// The one place the user's settings live: opened afresh for every load and every store and
// released when it goes out of scope. Failures throw with the text the user is shown.
// Problems with the file itself (it cannot be read or written, it is damaged) are told
// through SettingsReport, once while they last.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

namespace koldan {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsKey {
public:
    // Loading never creates the key; a missing key, or a file that cannot be read, reads as
    // all values missing.
    static SettingsKey OpenForLoad();
    // Storing creates the key when it is missing.
    static SettingsKey OpenForStore();
    // Removes the key with every value in it.
    static void DeleteKey();
    // Where the key lives (the settings file on Linux).
    static QString Location();

    ~SettingsKey();
    SettingsKey(SettingsKey&&) noexcept;
    SettingsKey& operator=(SettingsKey&&) noexcept;

    std::optional<int> ReadInteger(const QString& name) const;
    std::optional<bool> ReadBoolean(const QString& name) const;
    std::optional<QString> ReadText(const QString& name) const;
    std::optional<QByteArray> ReadBinary(const QString& name) const;

    // Each write reaches the file (atomically replaced) before it returns. A damaged file
    // is kept beside as "<name>.broken" before it is first rewritten. A write the file
    // refuses throws the first time; while the same cause lasts, later writes say so in the
    // status bar and return without storing.
    void WriteInteger(const QString& name, int value);
    void WriteBoolean(const QString& name, bool value);
    void WriteText(const QString& name, const QString& text);
    void WriteBinary(const QString& name, const QByteArray& bytes);

private:
    explicit SettingsKey(bool exists);
    void CheckFileForLoad();
    std::optional<QString> Stored(const QString& name) const;
    void Write(const QString& name, const QString& stored);
    // Whether a new copy was made; nothing when none could be (the file is then not rewritten).
    std::optional<bool> KeepDamagedFileBeforeRewrite(const QString& name);
    bool Written(const QString& name, const QString& stored, bool wasClean);

    std::unique_ptr<QSettings> settings_;
    bool exists_ = false;
};

} // namespace koldan
