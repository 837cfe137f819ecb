/*
 * Points a program's XDG directories into one test directory and writes its settings file below
 * the same config directory.
 */
#include "support/programhome.h"

#include <QDir>
#include <QFile>

namespace tuxelan::testing {

QProcessEnvironment programHome(const QString &home, QProcessEnvironment base)
{
    // `base` is a copy, so the caller's environment stays as it was.
    base.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return base;
}

bool writeSettings(const QString &home, const QByteArray &settings)
{
    QFile file(home + QStringLiteral("/config/tuxelan/tuxelan.conf"));
    // The directory must exist before the file can be opened. Opening truncates, so earlier
    // settings are replaced, not added to.
    return QDir().mkpath(home + QStringLiteral("/config/tuxelan")) && file.open(QIODevice::WriteOnly)
           && file.write(settings) == settings.size();
}

} // namespace tuxelan::testing
