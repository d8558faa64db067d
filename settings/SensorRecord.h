// The five temperature sensors the unit reports, with the user's limits for each.
#pragma once

#include <QString>
#include <array>
#include <atomic>

namespace koldan {

struct SensorRecord {
    int number = -1;
    QString name;
    // Written by the status parser, read by the CPU monitor thread for the tray hint.
    std::atomic<int> temperature{0};
    bool higher = false;
    int warningLimit = 0;  // in the unit the user selected
    int shutdownLimit = 0; // in the unit the user selected
    int state = 0;         // 0 normal, 1 warning, 2 shut-down level
};

using SensorRecords = std::array<SensorRecord, 5>;

} // namespace koldan
