// The text of the settings file: "[section]" lines and "name=value" lines, as the settings
// library writes them and as people edit them by hand. Values are texts; a text with
// unquoted commas is a list of its parts.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QSettings>

namespace koldan::IniText {

// A value the settings library would read as one of its own structures ("@Variant(...)",
// "@ByteArray(...)"...). The program reads none of them; it keeps them as they stand.
struct Verbatim {
    QByteArray text;
    friend bool operator==(const Verbatim& a, const Verbatim& b) { return a.text == b.text; }
};

struct Parsed {
    QSettings::SettingsMap values; // names of values in a section are "section/name"
    bool damaged = false;          // a line that is neither a section, a value nor a comment
};

// Every value that can be read; a damaged line is skipped and the rest still read.
Parsed Parse(QByteArrayView text);

// What Parse reads back as the same values.
QByteArray Format(const QSettings::SettingsMap& values);

} // namespace koldan::IniText

Q_DECLARE_METATYPE(koldan::IniText::Verbatim)
