// The colours the window shows the status levels in.
#pragma once

#include "status/StatusSnapshot.h"

#include <QColor>

namespace koldan {

inline const QColor StatusColourGreen{0, 128, 0};
inline const QColor StatusColourOrange{229, 103, 1};
inline const QColor StatusColourRed{255, 0, 0};
inline const QColor StatusColourSilver{192, 192, 192};

// Critical shows as red and Warning as orange. Normal and Unknown both fall through to green, so
// an unknown level never shows in a warning colour.
inline QColor ColourOfLevel(StatusLevel level)
{
    switch (level) {
    case StatusLevel::Critical:
        return StatusColourRed;
    case StatusLevel::Warning:
        return StatusColourOrange;
    case StatusLevel::Normal:
    case StatusLevel::Unknown:
        break;
    }
    return StatusColourGreen;
}

} // namespace koldan
