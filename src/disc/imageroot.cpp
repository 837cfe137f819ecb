#include "disc/imageroot.h"

#include "disc/readerrors.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <cdio/iso9660.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <vector>

Q_LOGGING_CATEGORY(lcImage, "tuxelan.image", QtWarningMsg)

namespace tuxelan {

namespace {

constexpr qint64 kBlock = ISO_BLOCKSIZE;
// Limits against trees that loop or never end in a damaged image.
constexpr int kMaxDepth = 32;
constexpr int kMaxEntries = 500000;
constexpr int kMaxBlocksPerRead = 64;
// libiso9660 allocates a directory's recorded size in one piece before reading it;
// real directories are a few blocks long.
constexpr quint32 kMaxDirectoryBytes = 4 * 1024 * 1024;

} // namespace

// The open image, shared by the root and every device reading from it.
struct ImageRoot::Image {
    iso9660_t *iso = nullptr;
    qint64 blocks = 0; // blocks the image file holds, where known (0 for raw images)
    bool raw = false;  // 2352-byte sectors, which the library reads one at a time
    QMutex mutex;      // libiso9660 reads through one stream
    ~Image()
    {
        if (iso)
            iso9660_close(iso);
    }
    // Reads `count` blocks from `lsn`; false on a short or failed read.
    bool read(char *into, lsn_t lsn, long count)
    {
        QMutexLocker lock(&mutex);
        if (!raw)
            return iso9660_iso_seek_read(iso, into, lsn, count) == count * kBlock;
        for (long i = 0; i < count; ++i)
            if (iso9660_iso_seek_read(iso, into + i * kBlock, lsn_t(lsn + i), 1) != kBlock)
                return false;
        return true;
    }
};

struct ImageRoot::Node {
    QString name;
    bool directory = false;
    bool readable = true;
    lsn_t lsn = 0;
    quint32 size = 0;
    std::map<QString, std::unique_ptr<Node>> children; // by case-folded name
};

namespace {

// A read-only window onto one file inside the image.
class ImageFileDevice : public QIODevice {
public:
    ImageFileDevice(std::shared_ptr<ImageRoot::Image> image, lsn_t lsn, quint32 size, std::function<void()> ioError)
        : m_image(std::move(image)), m_lsn(lsn), m_size(size), m_ioError(std::move(ioError))
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Reads everything asked for (up to the end), a bounded number of blocks at
        // a time: callers such as QIODevice::readAll() take one short read as the end.
        qint64 done = 0;
        qint64 position = pos();
        while (done < maxSize && position < m_size) {
            qint64 wanted = qMin<qint64>(maxSize - done, m_size - position);
            const qint64 firstBlock = position / kBlock;
            const qint64 offset = position % kBlock;
            const qint64 blocks = qMin<qint64>((offset + wanted + kBlock - 1) / kBlock, kMaxBlocksPerRead);
            wanted = qMin<qint64>(wanted, blocks * kBlock - offset);
            m_buffer.resize(size_t(blocks * kBlock));
            errno = 0;
            if (!m_image->read(m_buffer.data(), lsn_t(m_lsn + firstBlock), long(blocks))) {
                if (errno == EIO)
                    m_ioError();
                return done > 0 ? done : -1;
            }
            memcpy(data + done, m_buffer.data() + offset, size_t(wanted));
            done += wanted;
            position += wanted;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<ImageRoot::Image> m_image;
    lsn_t m_lsn;
    quint32 m_size;
    std::function<void()> m_ioError; // the medium could not be read
    std::vector<char> m_buffer;
};

QString entryName(const iso9660_stat_t *stat, uint8_t jolietLevel)
{
    const char *raw = stat->filename;
    if (stat->rr.b3_rock == yep || jolietLevel > 0)
        return QString::fromUtf8(raw);
    // Plain ISO 9660: "NAME.EXT;1" becomes "name.ext".
    std::vector<char> translated(strlen(raw) + 1);
    iso9660_name_translate_ext(raw, translated.data(), jolietLevel);
    return QString::fromLatin1(translated.data());
}

// Checks every record of a directory's extent before libiso9660 parses it: the
// library trusts the lengths inside the records (names, Rock Ridge entries) and
// reads past its buffers on a damaged image.
bool directoryRecordsAreSound(ImageRoot::Image &image, lsn_t lsn, quint32 size)
{
    const qint64 blockCount = (qint64(size) + kBlock - 1) / kBlock;
    if (blockCount == 0)
        return false;
    std::vector<char> extent(size_t(blockCount * kBlock));
    for (qint64 block = 0; block < blockCount; block += kMaxBlocksPerRead) {
        const long count = long(qMin<qint64>(kMaxBlocksPerRead, blockCount - block));
        if (!image.read(extent.data() + block * kBlock, lsn_t(lsn + block), count))
            return false;
    }
    const auto byte = [&](qint64 at) { return quint8(extent[size_t(at)]); };
    qint64 at = 0;
    while (at < size) {
        const int length = byte(at);
        if (length == 0) { // the rest of this block is padding
            at = (at / kBlock + 1) * kBlock;
            continue;
        }
        const qint64 inBlock = at % kBlock;
        if (length < 34 || inBlock + length > kBlock || at + length > size)
            return false;
        const int nameLength = byte(at + 32);
        if (33 + nameLength > length)
            return false;
        // The system use area (Rock Ridge) follows the name and its padding byte.
        qint64 entry = at + 33 + nameLength + ((nameLength % 2 == 0) ? 1 : 0);
        const qint64 end = at + length;
        while (entry + 4 <= end) {
            const int entryLength = byte(entry + 2);
            if (entryLength < 4 || entry + entryLength > end)
                return false;
            entry += entryLength;
        }
        at += length;
    }
    return true;
}

struct TreeReader {
    ImageRoot::Image *image = nullptr;
    iso9660_t *iso = nullptr;
    uint8_t jolietLevel = 0;
    qint64 blocks = 0;
    int entries = 0;
    int outside = 0; // entries whose contents lie past the end of the image
    QSet<lsn_t> visited;
    QString error;

    // Whether a directory's record can be trusted enough to be read.
    bool sane(lsn_t lsn, quint32 size, const QByteArray &path)
    {
        const bool inside = blocks == 0 || qint64(lsn) * kBlock + size <= blocks * kBlock;
        if (size <= kMaxDirectoryBytes && inside)
            return true;
        error = QStringLiteral("the directory %1 has a damaged record").arg(QString::fromUtf8(path));
        return false;
    }

    bool read(ImageRoot::Node &directory, const QByteArray &path, int depth)
    {
        if (depth > kMaxDepth) {
            error = QStringLiteral("its directories nest deeper than %1 levels").arg(kMaxDepth);
            return false;
        }
        if (!sane(directory.lsn, directory.size, path))
            return false;
        if (!directoryRecordsAreSound(*image, directory.lsn, directory.size)) {
            error = QStringLiteral("the directory %1 has damaged records").arg(QString::fromUtf8(path));
            return false;
        }
        CdioList_t *list = iso9660_ifs_readdir(iso, path.constData());
        if (!list) {
            error = QStringLiteral("the directory %1 cannot be read").arg(QString::fromUtf8(path));
            return false;
        }
        bool ok = true;
        for (CdioListNode_t *node = _cdio_list_begin(list); node && ok; node = _cdio_list_node_next(node)) {
            const auto *stat = static_cast<const iso9660_stat_t *>(_cdio_list_node_data(node));
            const QString name = entryName(stat, jolietLevel);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                || !strcmp(stat->filename, ".") || !strcmp(stat->filename, ".."))
                continue;
            if (++entries > kMaxEntries) {
                error = QStringLiteral("it holds more than %1 entries").arg(kMaxEntries);
                ok = false;
                break;
            }
            auto child = std::make_unique<ImageRoot::Node>();
            child->name = name;
            child->directory = stat->type == iso9660_stat_s::_STAT_DIR;
            child->lsn = stat->lsn;
            child->size = stat->size;
            const qint64 end = qint64(stat->lsn) * kBlock + stat->size;
            if (blocks > 0 && end > blocks * kBlock) {
                // A cut-off image (an interrupted download) loses what lies past the cut.
                ++outside;
                child->readable = false;
            }
            const QString key = name.toCaseFolded();
            if (directory.children.count(key)) {
                qCWarning(lcImage) << "names differ only in letter case, keeping the first:" << name;
                continue;
            }
            if (child->directory && child->readable) {
                if (visited.contains(child->lsn)) {
                    qCWarning(lcImage) << "the directory" << name << "loops back; ignored";
                    continue;
                }
                visited.insert(child->lsn);
                const QByteArray childPath = path + stat->filename + '/';
                ok = read(*child, childPath, depth + 1);
            }
            directory.children.emplace(key, std::move(child));
        }
        iso9660_filelist_free(list);
        return ok;
    }
};

} // namespace

namespace {

// A block or character device node (/dev/sr0, /dev/loop0): whether the path is one, and
// what reading it gives.
struct DeviceNode {
    bool isDevice = false;
    qint64 size = 0;
    QString error; // why it cannot be read
};

DeviceNode deviceNode(const QByteArray &path)
{
    DeviceNode node;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode)))
        return node;
    node.isDevice = true;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        node.error = code == ENOMEDIUM ? QStringLiteral("no disc in the drive")
                     : code == EACCES || code == EPERM
                         ? QStringLiteral("not readable by this user (see the device's group, often cdrom)")
                         : QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(strerror(code)));
        return node;
    }
    quint64 bytes = 0;
    if (S_ISBLK(info.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
        node.size = qint64(bytes);
    else
        node.size = qMax<qint64>(0, ::lseek(fd, 0, SEEK_END));
    ::close(fd);
    return node;
}

// The data file a .cue sheet names (FILE "disc.bin" BINARY), beside the sheet.
QString cueDataFile(const QString &cuePath, QString *why)
{
    QFile cue(cuePath);
    if (!cue.open(QIODevice::ReadOnly) || cue.size() > 64 * 1024) {
        *why = QStringLiteral("cannot read the cue sheet");
        return {};
    }
    for (const QByteArray &raw : cue.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("FILE "), Qt::CaseInsensitive))
            continue;
        QString name = line.mid(5).trimmed();
        if (name.startsWith(QLatin1Char('"')))
            name = name.mid(1).section(QLatin1Char('"'), 0, 0);
        else
            name = name.section(QLatin1Char(' '), 0, 0);
        // Only a file beside the sheet: a cue sheet names no other place to read.
        name = QFileInfo(name).fileName();
        if (name.isEmpty())
            break;
        return QFileInfo(cuePath).dir().filePath(name);
    }
    *why = QStringLiteral("the cue sheet names no data file");
    return {};
}

} // namespace

std::shared_ptr<ImageRoot> ImageRoot::open(const QString &givenPath, QString *error)
{
    auto fail = [&](const QString &why) -> std::shared_ptr<ImageRoot> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(givenPath, why);
        return nullptr;
    };
    QString path = givenPath;
    if (path.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive)) {
        QString why;
        path = cueDataFile(givenPath, &why);
        if (path.isEmpty())
            return fail(why);
    }
    const QByteArray native = QFile::encodeName(path);
    const DeviceNode node = deviceNode(native);
    qint64 size = 0;
    if (node.isDevice) {
        // A drive or a loop device, read in place like an image file.
        if (!node.error.isEmpty())
            return fail(node.error);
        size = node.size;
    } else {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            return fail(QStringLiteral("cannot read the file"));
        size = info.size();
    }
    if (size < 17 * kBlock)
        return fail(node.isDevice ? QStringLiteral("no disc in the drive") : QStringLiteral("too short to be a disc image"));

    auto image = std::make_shared<Image>();
    // Raw images hold 2352-byte sectors; the library finds the data in them. A drive
    // gives the data of its sectors alone.
    const bool raw = !node.isDevice && !path.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive) && size % kBlock != 0;
    image->iso = raw ? iso9660_open_fuzzy_ext(native.constData(), ISO_EXTENSION_ALL, 20)
                     : iso9660_open_ext(native.constData(), ISO_EXTENSION_ALL);
    if (!image->iso)
        return fail(QStringLiteral("not an ISO 9660 disc image"));
    image->raw = raw;
    image->blocks = raw ? 0 : size / kBlock;

    TreeReader reader;
    reader.image = image.get();
    reader.iso = image->iso;
    reader.jolietLevel = iso9660_ifs_get_joliet_level(image->iso);
    reader.blocks = image->blocks;
    auto root = std::make_unique<Node>();
    root->directory = true;
    if (iso9660_stat_t *stat = iso9660_ifs_stat(image->iso, "/")) {
        root->lsn = stat->lsn;
        root->size = stat->size;
        iso9660_stat_free(stat);
    } else {
        return fail(QStringLiteral("the image has no readable root directory"));
    }
    if (!reader.read(*root, QByteArrayLiteral("/"), 0))
        return fail(QStringLiteral("the image is damaged: %1").arg(reader.error));
    if (reader.outside > 0)
        qCWarning(lcImage, "%s: %d files and directories lie past the end of the image, which is cut off; "
                           "they cannot be read", qPrintable(givenPath), reader.outside);
    std::shared_ptr<ImageRoot> opened(new ImageRoot(givenPath, std::move(image), std::move(root), reader.entries));
    opened->m_cutOff = reader.outside > 0;
    return opened;
}

ImageRoot::ImageRoot(QString path, std::shared_ptr<Image> image, std::unique_ptr<Node> root, int entries)
    : m_path(std::move(path)), m_image(std::move(image)), m_root(std::move(root)), m_entryCount(entries)
{
}

ImageRoot::~ImageRoot() = default;

const ImageRoot::Node *ImageRoot::find(const QStringList &components) const
{
    const Node *node = m_root.get();
    for (const QString &component : components) {
        if (!node->directory)
            return nullptr;
        const auto it = node->children.find(component.toCaseFolded());
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

Presence ImageRoot::probe(const QStringList &components)
{
    const Node *node = m_root.get();
    for (const QString &component : components) {
        if (!node->directory)
            return Presence::Absent;
        // What a directory past the end of a cut-off image holds cannot be known.
        if (!node->readable)
            return Presence::Unreadable;
        const auto it = node->children.find(component.toCaseFolded());
        if (it == node->children.end())
            return Presence::Absent;
        node = it->second.get();
    }
    return Presence::Present;
}

std::unique_ptr<QIODevice> ImageRoot::openRead(const QStringList &components)
{
    const Node *node = find(components);
    if (!node || node->directory || !node->readable)
        return nullptr;
    auto device = std::make_unique<ImageFileDevice>(
        m_image, node->lsn, node->size,
        [disc = m_path, file = components.join(QLatin1Char('/'))] { ReadErrors::report(disc, file); });
    // Unbuffered, so that pos() in readData() is where the reader is.
    if (!device->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return device;
}

} // namespace tuxelan
