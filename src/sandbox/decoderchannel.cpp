#include "sandbox/decoderchannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tuxelan::DecoderChannel {

namespace {

constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

struct Mapping {
    void *address;
    std::size_t length;
};

void unmap(void *info)
{
    const auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

// Writes `picture` into the memory file `fd` (pixels, then its colour table), cuts the
// file to that size and seals it; `fd`, or -1 once it is closed when that fails.
int writeSealed(int fd, const QImage &picture, QPoint hotspot, Reply *reply)
{
    const QList<QRgb> colors = picture.colorTable();
    const std::size_t pixels = std::size_t(picture.sizeInBytes());
    const std::size_t table = std::size_t(colors.size()) * sizeof(QRgb);
    const bool ok = writeAt(fd, picture.constBits(), pixels, 0) && writeAt(fd, colors.constData(), table, pixels)
                    && ::ftruncate(fd, off_t(pixels + table)) == 0;
    if (!ok || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        ::close(fd);
        return -1;
    }
    reply->decoded = 1;
    reply->width = picture.width();
    reply->height = picture.height();
    reply->format = int(picture.format());
    reply->bytesPerLine = int(picture.bytesPerLine());
    reply->colorCount = int(colors.size());
    reply->dotsPerMeterX = picture.dotsPerMeterX();
    reply->dotsPerMeterY = picture.dotsPerMeterY();
    reply->hotspotX = hotspot.x();
    reply->hotspotY = hotspot.y();
    return fd;
}

} // namespace

bool writeAt(int memoryFile, const void *bytes, std::size_t size, std::size_t at)
{
    const char *from = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t written = ::pwrite(memoryFile, from, size, off_t(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        from += written;
        at += std::size_t(written);
        size -= std::size_t(written);
    }
    return true;
}

bool send(int socket, const void *message, std::size_t size, int passFd)
{
    iovec part{const_cast<void *>(message), size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr *fds = CMSG_FIRSTHDR(&header);
        fds->cmsg_level = SOL_SOCKET;
        fds->cmsg_type = SCM_RIGHTS;
        fds->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(fds), &passFd, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size);
}

bool sendWithPayload(int socket, const void *message, std::size_t size, const void *payload, std::size_t payloadSize)
{
    iovec parts[2] = {{const_cast<void *>(message), size}, {const_cast<void *>(payload), payloadSize}};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = payloadSize > 0 ? 2 : 1;
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size + payloadSize);
}

std::ptrdiff_t receiveSome(int socket, void *message, std::size_t least, std::size_t size, int *passedFd)
{
    *passedFd = -1;
    iovec part{message, size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t got;
    do
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    // Every descriptor that came is taken, so that none is left open by a wrong message.
    for (cmsghdr *part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
            if (*passedFd < 0)
                *passedFd = fd;
            else
                ::close(fd);
        }
    }
    const bool whole = got >= ssize_t(least) && got > 0 && !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (!whole && *passedFd >= 0) {
        ::close(*passedFd);
        *passedFd = -1;
    }
    return whole ? got : -1;
}

bool receive(int socket, void *message, std::size_t size, int *passedFd)
{
    return receiveSome(socket, message, size, size, passedFd) == std::ptrdiff_t(size);
}

int sealedMemoryFile(const char *name, const void *bytes, std::size_t size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    const bool ok = ::ftruncate(fd, off_t(size)) == 0 && writeAt(fd, bytes, size, 0);
    if (!ok || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray bytesFromMemoryFile(int memoryFile, std::size_t size)
{
    struct stat info {};
    if (size == 0 || ::fcntl(memoryFile, F_GET_SEALS) != kSeals || ::fstat(memoryFile, &info) != 0
        || std::size_t(info.st_size) != size)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::size_t at = 0;
    while (at < size) {
        const ssize_t got = ::pread(memoryFile, bytes.data() + at, size - at, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        at += std::size_t(got);
    }
    return bytes;
}

int fixedSizeMemoryFile(const char *name, std::size_t size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, off_t(size)) != 0 || ::fcntl(fd, F_ADD_SEALS, kFrameSlotSeals) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int pictureToMemoryFile(const QImage &picture, QPoint hotspot, Reply *reply)
{
    if (picture.isNull())
        return -1;
    const int fd = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Written rather than mapped: no page of it is faulted in here.
    return fd < 0 ? -1 : writeSealed(fd, picture, hotspot, reply);
}

PictureOutput::~PictureOutput()
{
    release();
}

void PictureOutput::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_capacity = 0;
}

void PictureOutput::prepare(std::size_t capacity)
{
    if (capacity == 0 || (m_fd >= 0 && m_capacity >= capacity))
        return;
    release();
    const int fd = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return;
    // Its pages are allocated by a mapping that writes them all, let go again at once:
    // a picture is written into the file rather than mapped, as unmapping a written
    // mapping costs as much as writing the picture.
    void *address = MAP_FAILED;
    if (::ftruncate(fd, off_t(capacity)) == 0)
        address = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED) {
        ::close(fd);
        return;
    }
    // Let go without marking the pages as used: that would leave them queued to be
    // moved on the memory lists, and sealing the file would wait for every processor's
    // queue to be emptied.
    ::madvise(address, capacity, MADV_RANDOM);
    ::munmap(address, capacity);
    m_fd = fd;
    m_capacity = capacity;
}

int PictureOutput::write(const QImage &picture, QPoint hotspot, Reply *reply)
{
    const std::size_t size = std::size_t(picture.sizeInBytes()) + std::size_t(picture.colorCount()) * sizeof(QRgb);
    // A small picture would leave most of the file's pages to be given back.
    if (picture.isNull() || m_fd < 0 || size > m_capacity || size < m_capacity / 4)
        return pictureToMemoryFile(picture, hotspot, reply);
    m_capacity = 0;
    return writeSealed(std::exchange(m_fd, -1), picture, hotspot, reply);
}

int PictureOutput::take(std::size_t size)
{
    if (m_fd < 0 || size > m_capacity || size < m_capacity / 4)
        return -1;
    m_capacity = 0;
    const int fd = std::exchange(m_fd, -1);
    if (::ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool PictureOutput::seal(int memoryFile)
{
    return ::fcntl(memoryFile, F_ADD_SEALS, kSeals) == 0;
}

namespace {

// The size of the file that `reply` describes; 0 when the reply does not hold.
std::size_t fileSize(const Reply &reply, int maxSide)
{
    // The decoding process is not trusted: everything it says is checked against what
    // Qt would make of it and against the file, which nobody can change any more.
    if (reply.width <= 0 || reply.height <= 0 || reply.width > maxSide || reply.height > maxSide)
        return 0;
    if (reply.format <= QImage::Format_Invalid || reply.format >= QImage::NImageFormats)
        return 0;
    const int depth = QImage::toPixelFormat(QImage::Format(reply.format)).bitsPerPixel();
    const qint64 minimalLine = (qint64(reply.width) * depth + 31) / 32 * 4;
    if (reply.bytesPerLine < minimalLine || reply.bytesPerLine % 4 != 0 || reply.bytesPerLine > minimalLine + 64)
        return 0;
    const bool indexed = depth <= 8;
    if (reply.colorCount < 0 || reply.colorCount > (indexed ? (1 << depth) : 0))
        return 0;
    return std::size_t(reply.bytesPerLine) * std::size_t(reply.height) + std::size_t(reply.colorCount) * sizeof(QRgb);
}

bool sealedAtSize(int memoryFile, std::size_t size)
{
    struct stat info {};
    return ::fcntl(memoryFile, F_GET_SEALS) == kSeals && ::fstat(memoryFile, &info) == 0
           && std::size_t(info.st_size) == size;
}

// The picture over `address`, the file's mapping, which it unmaps when it goes.
QImage mappedPicture(void *address, std::size_t size, const Reply &reply)
{
    const auto *bits = static_cast<const uchar *>(address);
    auto *mapping = new Mapping{address, size};
    QImage picture(bits, reply.width, reply.height, reply.bytesPerLine, QImage::Format(reply.format), unmap, mapping);
    if (picture.isNull()) { // Qt leaves the clean-up to the caller then
        unmap(mapping);
        return {};
    }
    const std::size_t table = std::size_t(reply.colorCount) * sizeof(QRgb);
    if (table > 0) {
        QList<QRgb> colors(reply.colorCount);
        std::memcpy(colors.data(), bits + size - table, table);
        picture.setColorTable(colors);
    }
    if (reply.dotsPerMeterX > 0)
        picture.setDotsPerMeterX(reply.dotsPerMeterX);
    if (reply.dotsPerMeterY > 0)
        picture.setDotsPerMeterY(reply.dotsPerMeterY);
    return picture;
}

} // namespace

QImage pictureFromMemoryFile(int memoryFile, const Reply &reply, int maxSide)
{
    const std::size_t size = fileSize(reply, maxSide);
    if (size == 0 || !sealedAtSize(memoryFile, size))
        return {};
    // Its pages mapped at once rather than one fault at a time as the picture is painted.
    void *address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, memoryFile, 0);
    if (address == MAP_FAILED)
        return {};
    return mappedPicture(address, size, reply);
}

PictureAhead::~PictureAhead()
{
    if (m_address)
        ::munmap(m_address, m_length);
    if (m_file >= 0)
        ::close(m_file);
}

bool PictureAhead::map(int memoryFile, const Reply &ahead, int maxSide)
{
    m_file = memoryFile;
    m_ahead = ahead;
    m_length = fileSize(ahead, maxSide);
    if (memoryFile < 0 || m_length == 0)
        return false;
    // Not read from here until the file is sealed at this size: until then the process
    // may still cut it short under the mapping. A private mapping, which nothing writes
    // to, maps the file's own pages; a shared one would count as one that may write
    // the file, and the process could not seal it against writes.
    void *address = ::mmap(nullptr, m_length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, memoryFile, 0);
    m_address = address == MAP_FAILED ? nullptr : address;
    return m_address != nullptr;
}

QImage PictureAhead::take(const Reply &reply)
{
    if (!m_address || reply.width != m_ahead.width || reply.height != m_ahead.height || reply.format != m_ahead.format
        || reply.bytesPerLine != m_ahead.bytesPerLine || reply.colorCount != m_ahead.colorCount
        || !sealedAtSize(m_file, m_length))
        return {};
    return mappedPicture(std::exchange(m_address, nullptr), m_length, reply);
}

} // namespace tuxelan::DecoderChannel
