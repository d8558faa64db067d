// The main window's size and place, kept per user in the program's own settings file (not
// with the unit's values) and given back at the next start.
#pragma once

class QWidget;

namespace koldan {

// Gives the window its remembered geometry; false on a first start (the window keeps its
// size) or when the remembered place lies on no screen of this session.
bool RestoreWindowGeometry(QWidget& window);
void SaveWindowGeometry(const QWidget& window);

} // namespace koldan
