// One log file on disk. A record is appended with one write to a file that begins with the
// header rows and ends with a whole line. Every other change (a new file, a file whose head
// was changed, a trim) reads the whole file and replaces it whole: the new content goes to a
// temporary file that is renamed over the old one. A crash, a kill or a full disk leaves
// either the old file or the new one, never a part of either.
#pragma once

#include "logs/LogRecord.h"

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

namespace koldan {

// Failures carry the text the user is shown after "Error: ".
class LogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LogFile {
public:
    enum class ViewResult { Started, Missing, NoViewer };

    // Does not touch the file.
    explicit LogFile(QString path);

    // Adds one record line; a missing file starts with the header row and a line holding
    // one blank. A failure leaves the file as it was.
    void AppendRecord(LogRecord record);
    // Hands the file to the desktop's viewer (xdg-open) and returns at once. When xdg-open
    // ends in failure (it found no viewer), failed is told why, in the context's thread.
    ViewResult ViewLog(QObject* context, std::function<void(const QString& why)> failed) const;
    // The size in bytes divided by 1000; 0 when the file does not exist.
    int SizeInKB() const;
    // Removes about percent of the lines from the top, header rows included.
    void TrimOldest(int percent);
    // Deletes the file; the next record starts it afresh.
    void Remove();
    QString FileName() const { return path_; }

private:
    // False when the file is not one that a record can simply be added to.
    bool AppendInPlace(const QByteArray& line) const;
    QByteArrayList Load() const;
    void Save(const QByteArrayList& lines) const;

    QString path_;
};

} // namespace koldan
