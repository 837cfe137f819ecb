/*
 * Pads numbers for the catalog's tables, 7 to "07", and pairs fields with values.
 */
#include "catalog/tables.h"

namespace tuxelan::catalog {

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

Assignment set(Field field, const QString &value)
{
    return {field, value};
}

} // namespace tuxelan::catalog
