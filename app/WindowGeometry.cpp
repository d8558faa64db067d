#include "app/WindowGeometry.h"

#include <QCoreApplication>
#include <QSettings>
#include <QWidget>

namespace koldan {

namespace {

const char* const kGeometryKey = "Window/geometry";

QSettings ProgramSettings()
{
    // ~/.config/Arvenic/koldan-control.conf: the program's own file, not the unit's.
    return QSettings(QStringLiteral("Arvenic"), QCoreApplication::applicationName());
}

} // namespace

bool RestoreWindowGeometry(QWidget& window)
{
    const QByteArray geometry = ProgramSettings().value(kGeometryKey).toByteArray();
    // restoreGeometry keeps the window on a screen that exists now and within its size.
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void SaveWindowGeometry(const QWidget& window)
{
    QSettings settings = ProgramSettings();
    settings.setValue(kGeometryKey, window.saveGeometry());
}

} // namespace koldan
