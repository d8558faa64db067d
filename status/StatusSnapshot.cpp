#include "status/StatusSnapshot.h"

namespace koldan {

QString LevelName(StatusLevel level)
{
    switch (level) {
    case StatusLevel::Normal:
        return QStringLiteral("normal");
    case StatusLevel::Warning:
        return QStringLiteral("warning");
    case StatusLevel::Critical:
        return QStringLiteral("critical");
    case StatusLevel::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace koldan
