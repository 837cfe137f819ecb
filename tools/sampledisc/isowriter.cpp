/*
 * Runs the external xorriso program in its mkisofs mode and blocks until it ends, building the
 * image under a temporary name and renaming it only after a successful exit.
 */
#include "sampledisc/isowriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace sampledisc {

bool writeIsoImage(const QString &directory, const QString &image, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString xorriso = QStandardPaths::findExecutable(QStringLiteral("xorriso"));
    if (xorriso.isEmpty())
        return fail(QStringLiteral("writing an image needs xorriso (apt-get install xorriso)"));
    // Sits beside the final image, so the rename below stays within one directory.
    const QString partial = image + QStringLiteral(".partial");
    QFile::remove(partial);
    QProcess process;
    process.start(xorriso, {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
                            QStringLiteral("-J"), QStringLiteral("-R"), QStringLiteral("-V"),
                            QStringLiteral("TUXELAN_SAMPLE"), QStringLiteral("-m"), QStringLiteral(".complete"),
                            QStringLiteral("-o"), partial, directory});
    // Covers a failed start or five minutes without an end, then a crash, then a non-zero exit
    // code.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QFile::remove(partial);
        return fail(QStringLiteral("xorriso failed: %1").arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    }
    // QFile::rename does not overwrite, so an older image has to go first.
    QFile::remove(image);
    if (!QFile::rename(partial, image))
        return fail(QStringLiteral("cannot move the image into place at %1").arg(image));
    return true;
}

} // namespace sampledisc
