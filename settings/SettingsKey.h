// The one place the user's settings live: opened afresh for every load and every store and
// released when it goes out of scope. Failures throw with the text the user is shown.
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
    // Loading never creates the key; a missing key reads as all values missing.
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

    // Each write reaches the file (atomically replaced) before it returns.
    void WriteInteger(const QString& name, int value);
    void WriteBoolean(const QString& name, bool value);
    void WriteText(const QString& name, const QString& text);
    void WriteBinary(const QString& name, const QByteArray& bytes);

private:
    explicit SettingsKey(bool exists);
    std::optional<QString> Stored(const QString& name) const;
    void Write(const QString& name, const QString& stored);

    std::unique_ptr<QSettings> settings_;
    bool exists_ = false;
};

} // namespace koldan
