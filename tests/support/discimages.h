#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tuxelan::testing {

// `size` bytes that depend only on `seed`: the contents of a disc, or of a file on it.
QByteArray randomBytes(qsizetype size, quint32 seed);

// Whether xorriso, which writes disc images, is installed.
bool haveXorriso();

// Writes an ISO image of the folder `tree` to `image` with xorriso; `options` choose
// the names (Joliet, Rock Ridge, levels). What xorriso said when it failed, else "".
QString makeImage(const QString &tree, const QString &image, const QStringList &options);

} // namespace tuxelan::testing
