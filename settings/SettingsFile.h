// The settings file as a file: why it cannot be read or written, the copy kept of a damaged
// file, and what a save cut short leaves behind.
#pragma once

#include <QString>
#include <optional>

namespace koldan::SettingsFile {

// The system's text for why the file cannot be read; empty when it can (or is missing).
QString ReadProblem(const QString& path);
// The system's text for why the file cannot be replaced by a new one; empty when no reason
// can be found.
QString WriteProblem(const QString& path);

// Where a damaged file is kept: beside it, the newest only.
QString DamagedCopyPath(const QString& path);
struct KeptCopy {
    bool madeNow = false; // false: the copy already held these very bytes
    QString problem;      // why the copy could not be made; empty when it was
};
KeptCopy KeepDamagedCopy(const QString& path);

// Removes the temporary copies and the lock that a save killed half-way leaves beside the
// file. Nothing is touched while another live process holds the lock.
void RemoveLeftovers(const QString& path);

} // namespace koldan::SettingsFile
