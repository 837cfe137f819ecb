/*
 * Opens an image file or a block device and serves its data sectors by position with pread().
 * openSectorFile() measures the size, finds for a raw image where the data lies within a sector,
 * and hands the descriptor to a FileSectors, which owns and closes it from then on. Plain sectors
 * are read straight into the caller's buffer; raw ones pass one at a time through a scratch
 * sector.
 */
#include "disc/sectorsource.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tuxelan {

namespace {

constexpr qint64 kRawSectorSize = 2352;

class FileSectors : public SectorSource {
public:
    // The division rounds down, so an incomplete sector at the end does not count: 5,000 bytes of
    // plain sectors give 2.
    FileSectors(int fd, qint64 bytes, qint64 sectorSize, qint64 dataOffset)
        : m_fd(fd), m_sectorSize(sectorSize), m_dataOffset(dataOffset), m_sectors(bytes / sectorSize)
    {
    }
    ~FileSectors() override { ::close(m_fd); }
    qint64 sectors() const override { return m_sectors; }

    bool read(qint64 first, qint64 count, char *into) override
    {
        if (first < 0 || count < 0 || first + count > m_sectors)
            return false;
        if (m_sectorSize == kSectorSize)
            return readFully(into, count * kSectorSize, first * kSectorSize);
        // A raw image: the data of each sector lies within its 2,352 bytes.
        std::vector<char> sector(static_cast<size_t>(kRawSectorSize));
        // With a data offset of 16, sector 3 begins at byte 7,056 and its data fills bytes 7,072
        // to 9,119.
        for (qint64 i = 0; i < count; ++i) {
            if (!readFully(sector.data(), kRawSectorSize, (first + i) * kRawSectorSize))
                return false;
            memcpy(into + i * kSectorSize, sector.data() + m_dataOffset, size_t(kSectorSize));
        }
        return true;
    }

private:
    bool readFully(char *into, qint64 bytes, qint64 at) const
    {
        // pread() may return less than was asked for, so the rest is asked for again from where it
        // stopped. A return of 0 is the end of the file and fails, as the loop would otherwise
        // never end.
        while (bytes > 0) {
            const ssize_t got = ::pread(m_fd, into, size_t(bytes), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            into += got;
            bytes -= got;
            at += got;
        }
        return true;
    }

    int m_fd;
    qint64 m_sectorSize;
    qint64 m_dataOffset;
    qint64 m_sectors;
};

// Where a raw sector's 2,048 bytes of data begin: after the sync and header of a
// mode 1 sector, or after the subheader of a mode 2 (form 1) one. The primary volume
// descriptor (sector 16) tells which.
qint64 rawDataOffset(int fd)
{
    char sector[kRawSectorSize];
    if (::pread(fd, sector, sizeof sector, off_t(16 * kRawSectorSize)) != qint64(sizeof sector))
        return -1;
    // The identifier follows a type byte, hence the + 1: "CD001" at byte 17 gives 16, at byte 25
    // gives 24.
    for (const qint64 offset : {qint64(16), qint64(24)})
        if (memcmp(sector + offset + 1, "CD001", 5) == 0)
            return offset;
    return -1;
}

} // namespace

std::shared_ptr<SectorSource> openSectorFile(const QString &path, bool raw, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    struct stat info {};
    quint64 bytes = 0;
    // Seeking gives the size of whatever is not a block device, and of one that refuses the ioctl.
    // The moved file position does not matter, because pread() takes its own.
    if (::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
    } else {
        bytes = quint64(qMax<off_t>(0, ::lseek(fd, 0, SEEK_END)));
    }
    qint64 offset = 0;
    if (raw && (offset = rawDataOffset(fd)) < 0) {
        ::close(fd);
        *error = QStringLiteral("not an ISO 9660 disc image");
        return nullptr;
    }
    return std::make_shared<FileSectors>(fd, qint64(bytes), raw ? kRawSectorSize : SectorSource::kSectorSize, offset);
}

} // namespace tuxelan
