/*
 * Produces repeatable bytes from a seeded generator, and ISO images of folders by running the
 * external xorriso program.
 */
#include "support/discimages.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace tuxelan::testing {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    // Left uninitialised because the loop below writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

bool haveXorriso()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty();
}

QString makeImage(const QString &tree, const QString &image, const QStringList &options)
{
    QProcess xorriso;
    // The caller's options follow -as mkisofs, the switch that makes xorriso read what comes after
    // as mkisofs options.
    xorriso.start(QStringLiteral("xorriso"),
                  QStringList{QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet")} + options
                      + QStringList{QStringLiteral("-o"), image, tree});
    if (!xorriso.waitForFinished(120000) || xorriso.exitCode() != 0)
        return QString::fromLocal8Bit(xorriso.readAllStandardError());
    return {};
}

} // namespace tuxelan::testing
