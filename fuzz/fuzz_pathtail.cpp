// Path tails against a small disc directory: any string either names a file
// inside the drive or nothing; it never reaches outside the drive's directory.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "disc/directoryroot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Lays out a disc directory of one-byte files with a file reading "outside" beside it, and maps
// the disc as drive d:. Each input is resolved on the disc, then read through the file services,
// and either way out traps. The temporary directory is declared first and so removed last.
struct Disc {
    QTemporaryDir outside;
    QString root;
    tuxelan::DriveMap drives;
    std::shared_ptr<tuxelan::DirectoryRoot> disc;
    Disc()
    {
        root = outside.path() + QStringLiteral("/disc");
        for (const char *path : {"temp/map/song.jpg", "temp/Disk1/map/dx5/01-1.bmw", "temp/menu/fh.JPG",
                                 "temp/DISK6/map/1-01.song", "temp/wave/mm.wav"}) {
            const QString file = root + QLatin1Char('/') + QLatin1String(path);
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write("x");
        }
        QFile secret(outside.path() + QStringLiteral("/secret"));
        secret.open(QIODevice::WriteOnly);
        secret.write("outside");
        disc = std::make_shared<tuxelan::DirectoryRoot>(root);
        drives.map(QLatin1Char('d'), disc);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Disc disc;
    const QString tail = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString full = QStringLiteral("d:") + tail;
    const auto location = disc.drives.locate(full);
    if (!location)
        return 0;
    const QString resolved = disc.disc->resolve(location->components);
    if (!resolved.isEmpty()) {
        // Canonical paths have links and .. resolved; the root is made canonical too, as the
        // temporary directory may itself lie behind a link. A resolved path that does not exist
        // gives an empty string here and traps as well.
        const QString canonical = QFileInfo(resolved).canonicalFilePath();
        if (!canonical.startsWith(QFileInfo(disc.root).canonicalFilePath()))
            __builtin_trap();
    }
    tuxelan::FileServices files(disc.drives);
    const QByteArray bytes = files.readAll(full);
    // The disc's own files hold only x, so this text can come only from the file beside it.
    if (bytes == "outside")
        __builtin_trap();
    return 0;
}
