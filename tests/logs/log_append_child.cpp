// Appends numbered records to a log and reports each one on stdout once AppendRecord has
// returned; the test kills it part-way.
#include "logs/LogFile.h"

#include <QLocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    QLocale::setDefault(QLocale::c());
    koldan::LogFile log(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    koldan::LogRecord record;
    record.timestamp = 38047.5;
    record.stateText = "Normal";
    for (int i = 0; i < count; ++i) {
        record.cpuSpeed = i;
        record.displayLine1 = QStringLiteral("record %1").arg(i);
        log.AppendRecord(record);
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
