#include "support/programhome.h"

namespace tuxelan::testing {

QProcessEnvironment programHome(const QString &home, QProcessEnvironment base)
{
    base.insert(QStringLiteral("HOME"), home);
    base.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return base;
}

} // namespace tuxelan::testing
