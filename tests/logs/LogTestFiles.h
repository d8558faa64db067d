// Whole-file reads and writes for the log tests' fixtures.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace koldan {

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace koldan
