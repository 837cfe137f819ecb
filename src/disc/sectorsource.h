#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace tuxelan {

// The 2,048-byte data sectors of a disc, wherever they come from: an image file, a
// raw image of 2,352-byte sectors, a drive's device node. The image reader reads
// everything (its directory tree, every file) through one of these.
class SectorSource {
public:
    static constexpr qint64 kSectorSize = 2048;

    virtual ~SectorSource() = default;
    // Sectors the source holds; reads past them fail.
    virtual qint64 sectors() const = 0;
    // Reads `count` sectors from `first` into `into`; false on a short or failed
    // read. Safe to call from several threads at once.
    virtual bool read(qint64 first, qint64 count, char *into) = 0;
    // Whether the source was let go (the program is leaving): reads fail at once,
    // and nobody waits for one any longer.
    virtual bool abandoned() const { return false; }
};

// An image file or a device node, read with pread() (no lock is shared between
// readers). `raw` reads 2,352-byte sectors, finding where their data lies from the
// volume descriptor; nullptr and a reason in *error when the file cannot be read.
std::shared_ptr<SectorSource> openSectorFile(const QString &path, bool raw, QString *error);

} // namespace tuxelan
