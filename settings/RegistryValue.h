// How a typed value is written in the settings file. The file is a per-user INI file; each
// value keeps its type the way the registry would: integers and booleans as "dword:" and
// eight hex digits, binary values as "hex:" and comma-separated bytes, texts as they are
// (a text that would look like a typed value is marked with "sz:").
//
// Files written by hand or by other tools hold the plain form as well: a whole number in
// decimal for an integer, "true"/"false" (or a whole number) for a boolean. Both forms are
// read; only the typed form is written.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace koldan {

QString EncodeInteger(int value);
QString EncodeText(const QString& text);
QString EncodeBinary(const QByteArray& bytes);

// Each gives nothing when the stored text holds another type or is not well formed: a
// damaged value is never read as a valid one.
std::optional<int> DecodeInteger(const QString& stored);
std::optional<bool> DecodeBoolean(const QString& stored);
std::optional<QString> DecodeText(const QString& stored);
std::optional<QByteArray> DecodeBinary(const QString& stored);

} // namespace koldan
