// The state panel's text colour is the status level; later decisions read it back.
#pragma once

#include <QColor>

namespace koldan {

inline const QColor StatusColourGreen{0, 128, 0};
inline const QColor StatusColourOrange{229, 103, 1};
inline const QColor StatusColourRed{255, 0, 0};
inline const QColor StatusColourSilver{192, 192, 192};

} // namespace koldan
