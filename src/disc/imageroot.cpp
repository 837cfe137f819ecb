#include "disc/imageroot.h"

#include "disc/readqueue.h"
#include "disc/sectorcache.h"
#include "disc/readerrors.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QtEndian>


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <tuple>
#include <vector>

Q_LOGGING_CATEGORY(lcImage, "tuxelan.image", QtWarningMsg)

namespace tuxelan {

namespace {

constexpr qint64 kBlock = SectorSource::kSectorSize;
// Limits against trees that loop or never end in a damaged image.
constexpr int kMaxDepth = 32;
constexpr int kMaxEntries = 500000;
// A stream reads this far ahead of where it is, in one request: pictures are read
// between its requests without starving it.
constexpr qint64 kReadAheadBlocks = 256 * 1024 / kBlock;
// Real directories are a few blocks long.
constexpr quint32 kMaxDirectoryBytes = 4 * 1024 * 1024;

// The drive's sectors, read by the disc's one reader in the drive's order, whoever
// asks for them (a clip's stream, the reader of a screen's pictures): the head is
// never pulled back and forth between them, and nobody waits for a read once the
// disc is let go. The read lands in a buffer of its own, so that a read given up
// on may still end.
class QueuedSource : public SectorSource {
public:
    explicit QueuedSource(std::shared_ptr<SectorSource> inner)
        : m_inner(std::move(inner)), m_queue(QStringLiteral("sectors"), true)
    {
    }
    qint64 sectors() const override { return m_inner->sectors(); }
    bool abandoned() const override { return m_queue.isAbandoned(); }
    bool read(qint64 first, qint64 count, char *into) override
    {
        if (m_queue.onReader())
            return m_inner->read(first, count, into);
        struct Landing {
            std::vector<char> bytes;
            int error = 0;
        };
        auto landing = std::make_shared<Landing>();
        const bool ok = m_queue.run(first, first + count, [inner = m_inner, landing, first, count] {
            landing->bytes.resize(size_t(count * kSectorSize));
            errno = 0;
            const bool read = inner->read(first, count, landing->bytes.data());
            landing->error = errno;
            return read;
        });
        if (!ok) {
            errno = landing->error;
            return false;
        }
        memcpy(into, landing->bytes.data(), landing->bytes.size());
        return true;
    }
    void abandon() { m_queue.abandon(); }

private:
    std::shared_ptr<SectorSource> m_inner;
    ReadQueue m_queue;
};

} // namespace

// The open image, shared by the root and every device reading from it.
struct ImageRoot::Image {
    std::shared_ptr<SectorCache> cache;
    qint64 blocks = 0; // blocks the image holds
    // Reads `count` blocks from `lsn`; false on a short or failed read.
    bool read(char *into, qint64 lsn, qint64 count, qint64 aheadTo = 0)
    {
        return cache->read(lsn, count, into, qMax(aheadTo, lsn + count));
    }
};

struct ImageRoot::Node {
    QString name;
    bool directory = false;
    bool readable = true;
    quint32 lsn = 0;
    quint32 size = 0;
    std::map<QString, std::unique_ptr<Node>> children; // by case-folded name
};

namespace {

// A read-only window onto one file inside the image.
class ImageFileDevice : public QIODevice {
public:
    ImageFileDevice(std::shared_ptr<ImageRoot::Image> image, quint32 lsn, quint32 size, std::function<void()> ioError)
        : m_image(std::move(image)), m_lsn(lsn), m_size(size), m_ioError(std::move(ioError))
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Reads everything asked for (up to the end): callers such as
        // QIODevice::readAll() take one short read as the end.
        const qint64 position = pos();
        const qint64 wanted = qMin<qint64>(maxSize, m_size - position);
        if (wanted <= 0)
            return 0;
        const qint64 firstBlock = position / kBlock;
        const qint64 offset = position % kBlock;
        const qint64 blocks = (offset + wanted + kBlock - 1) / kBlock;
        const qint64 fileBlocks = (qint64(m_size) + kBlock - 1) / kBlock;
        // A read that goes on from the last one is a stream's: the rest of a large
        // request is kept for its next reads.
        const bool streaming = position > 0 && position == m_streamAt;
        const qint64 aheadTo = m_lsn + qMin(fileBlocks, firstBlock + (streaming ? kReadAheadBlocks : 0));
        m_buffer.resize(size_t(blocks * kBlock));
        errno = 0;
        if (!m_image->read(m_buffer.data(), m_lsn + firstBlock, blocks, aheadTo)) {
            if (errno == EIO)
                m_ioError(); // the medium could not be read, not a file that is merely damaged
            return -1;
        }
        memcpy(data, m_buffer.data() + offset, size_t(wanted));
        m_streamAt = position + wanted;
        return wanted;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<ImageRoot::Image> m_image;
    qint64 m_lsn;
    quint32 m_size;
    qint64 m_streamAt = -1;
    std::function<void()> m_ioError; // the medium could not be read
    std::vector<char> m_buffer;
};

quint32 le32(const char *at) { return qFromLittleEndian<quint32>(at); }

// Checks every record of a directory's extent before it is parsed: the lengths
// inside the records (names, Rock Ridge entries) must stay within the record.
bool directoryRecordsAreSound(const std::vector<char> &extent, quint32 size)
{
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

// How the image names its files: by the Rock Ridge names of the primary tree, by
// the Joliet tree's, or by the primary tree's own (upper case, "NAME.EXT;1").
enum class Naming { Plain, Joliet, RockRidge };

// The system use area of the record at `record` (checked sound already).
std::pair<const char *, const char *> systemUse(const char *record)
{
    const int length = quint8(record[0]);
    const int nameLength = quint8(record[32]);
    return {record + 33 + nameLength + ((nameLength % 2 == 0) ? 1 : 0), record + length};
}

// Whether the record of a directory's "." entry announces Rock Ridge (SUSP's "SP").
bool announcesRockRidge(const char *record)
{
    const auto [entry, end] = systemUse(record);
    return end - entry >= 7 && entry[0] == 'S' && entry[1] == 'P' && quint8(entry[4]) == 0xBE && quint8(entry[5]) == 0xEF;
}

QString plainName(QByteArrayView raw)
{
    // "NAME.EXT;1" becomes "name.ext", "README.;1" "readme".
    if (const qsizetype version = raw.indexOf(';'); version >= 0)
        raw = raw.first(version);
    if (raw.endsWith('.'))
        raw.chop(1);
    return QString::fromLatin1(raw).toLower();
}

QString entryName(const char *record, Naming naming)
{
    const int nameLength = quint8(record[32]);
    const QByteArrayView raw(record + 33, nameLength);
    if (naming == Naming::Joliet) {
        QString name(nameLength / 2, Qt::Uninitialized);
        for (int i = 0; i < nameLength / 2; ++i)
            name[i] = QChar(qFromBigEndian<quint16>(raw.data() + 2 * i));
        if (const qsizetype version = name.lastIndexOf(QLatin1Char(';')); version >= 0)
            name.truncate(version);
        return name;
    }
    if (naming == Naming::RockRidge) {
        QByteArray alternate;
        bool found = false;
        for (auto [entry, end] = systemUse(record); entry + 4 <= end; entry += quint8(entry[2])) {
            const int length = quint8(entry[2]);
            if (entry[0] == 'N' && entry[1] == 'M' && length >= 5) {
                const int flags = quint8(entry[4]);
                if (flags & 0x06) // the current or the parent directory
                    return {};
                alternate.append(entry + 5, length - 5);
                found = true;
            }
        }
        if (found)
            return QString::fromUtf8(alternate);
    }
    return plainName(raw);
}

struct TreeReader {
    ImageRoot::Image *image = nullptr;
    Naming naming = Naming::Plain;
    int entries = 0;
    int outside = 0; // entries whose contents lie past the end of the image
    QSet<quint32> visited;
    QString error;

    struct Pending {
        ImageRoot::Node *node;
        QString path;
        int depth;
        bool operator>(const Pending &other) const { return node->lsn > other.node->lsn; }
    };

    bool inside(quint32 lsn, quint32 size) const { return qint64(lsn) * kBlock + size <= image->blocks * kBlock; }

    // Every directory once, by its extent, the lowest on the disc first: the tree is
    // read in one pass in the drive's order, whatever its shape.
    bool readTree(ImageRoot::Node &root)
    {
        std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
        pending.push({&root, QStringLiteral("/"), 0});
        visited.insert(root.lsn);
        while (!pending.empty()) {
            const Pending next = pending.top();
            pending.pop();
            if (!read(*next.node, next.path, next.depth, [&](ImageRoot::Node *child, const QString &path) {
                    pending.push({child, path, next.depth + 1});
                }))
                return false;
        }
        return true;
    }

    template <typename Queue>
    bool read(ImageRoot::Node &directory, const QString &path, int depth, const Queue &queue)
    {
        if (depth > kMaxDepth) {
            error = QStringLiteral("its directories nest deeper than %1 levels").arg(kMaxDepth);
            return false;
        }
        if (directory.size > kMaxDirectoryBytes || !inside(directory.lsn, directory.size)) {
            error = QStringLiteral("the directory %1 has a damaged record").arg(path);
            return false;
        }
        const qint64 blockCount = (qint64(directory.size) + kBlock - 1) / kBlock;
        std::vector<char> extent(size_t(blockCount * kBlock));
        if (blockCount == 0 || !image->read(extent.data(), directory.lsn, blockCount)
            || !directoryRecordsAreSound(extent, directory.size)) {
            error = QStringLiteral("the directory %1 has damaged records").arg(path);
            return false;
        }
        for (qint64 at = 0; at < directory.size;) {
            const char *record = extent.data() + at;
            const int length = quint8(record[0]);
            if (length == 0) {
                at = (at / kBlock + 1) * kBlock;
                continue;
            }
            at += length;
            const int nameLength = quint8(record[32]);
            if (nameLength == 1 && quint8(record[33]) <= 1)
                continue; // "." and ".."
            const QString name = entryName(record, naming);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            if (++entries > kMaxEntries) {
                error = QStringLiteral("it holds more than %1 entries").arg(kMaxEntries);
                return false;
            }
            auto child = std::make_unique<ImageRoot::Node>();
            child->name = name;
            child->directory = (quint8(record[25]) & 0x02) != 0;
            // Contents begin after the extended attribute record, where there is one.
            child->lsn = le32(record + 2) + quint8(record[1]);
            child->size = le32(record + 10);
            if (!inside(child->lsn, child->size)) {
                // A cut-off image (an interrupted download) loses what lies past the cut.
                ++outside;
                child->readable = false;
            }
            const QString key = name.toCaseFolded();
            if (directory.children.count(key)) {
                qCWarning(lcImage) << "names differ only in letter case, keeping the first:" << name;
                continue;
            }
            ImageRoot::Node *node = child.get();
            directory.children.emplace(key, std::move(child));
            if (node->directory && node->readable) {
                if (visited.contains(node->lsn)) {
                    qCWarning(lcImage) << "the directory" << name << "loops back; ignored";
                    directory.children.erase(key);
                    continue;
                }
                visited.insert(node->lsn);
                queue(node, path + name + QLatin1Char('/'));
            }
        }
        return true;
    }
};

// The volume descriptors: the root of the tree to read, and how it names files.
struct Volume {
    quint32 rootLsn = 0;
    quint32 rootSize = 0;
    Naming naming = Naming::Plain;
    QString error;
};

Volume readVolume(ImageRoot::Image &image)
{
    Volume volume;
    std::optional<std::pair<quint32, quint32>> primary, joliet;
    char block[kBlock];
    for (qint64 lsn = 16; lsn < qMin<qint64>(image.blocks, 16 + 32); ++lsn) {
        if (!image.read(block, lsn, 1) || memcmp(block + 1, "CD001", 5) != 0)
            break;
        const int type = quint8(block[0]);
        if (type == 255)
            break;
        const char *root = block + 156;
        const std::pair<quint32, quint32> extent{le32(root + 2) + quint8(root[1]), le32(root + 10)};
        if (type == 1 && !primary)
            primary = extent;
        // A supplementary descriptor with one of the Joliet escape sequences.
        const QByteArrayView escape(block + 88, 3);
        if (type == 2 && !joliet && (escape == "%/@" || escape == "%/C" || escape == "%/E"))
            joliet = extent;
    }
    if (!primary) {
        volume.error = QStringLiteral("not an ISO 9660 disc image");
        return volume;
    }
    std::tie(volume.rootLsn, volume.rootSize) = *primary;
    // Rock Ridge is announced in the first record of the primary root directory.
    char first[kBlock];
    if (qint64(volume.rootLsn) < image.blocks && image.read(first, volume.rootLsn, 1)) {
        const int length = quint8(first[0]);
        std::vector<char> record(first, first + kBlock);
        if (length >= 34 && directoryRecordsAreSound(record, quint32(length)) && announcesRockRidge(first))
            volume.naming = Naming::RockRidge;
    }
    if (volume.naming == Naming::Plain && joliet) {
        std::tie(volume.rootLsn, volume.rootSize) = *joliet;
        volume.naming = Naming::Joliet;
    }
    return volume;
}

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

std::shared_ptr<ImageRoot> ImageRoot::open(const QString &givenPath, QString *error, const SourceWrapper &wrap)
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

    // Raw images hold 2352-byte sectors, with the data inside them. A drive gives
    // the data of its sectors alone.
    const bool raw = !node.isDevice && !path.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive) && size % kBlock != 0;
    QString why;
    std::shared_ptr<SectorSource> source = openSectorFile(path, raw, &why);
    if (!source)
        return fail(why);
    if (wrap)
        source = wrap(std::move(source));
    auto image = std::make_shared<Image>();
    image->cache = std::make_shared<SectorCache>(std::make_shared<QueuedSource>(std::move(source)));
    image->blocks = image->cache->sectors();

    const Volume volume = readVolume(*image);
    if (!volume.error.isEmpty())
        return fail(volume.error);
    TreeReader reader;
    reader.image = image.get();
    reader.naming = volume.naming;
    auto root = std::make_unique<Node>();
    root->directory = true;
    root->lsn = volume.rootLsn;
    root->size = volume.rootSize;
    if (!reader.readTree(*root))
        return fail(QStringLiteral("the image is damaged: %1").arg(reader.error));
    if (reader.outside > 0)
        qCWarning(lcImage, "%s: %d files and directories lie past the end of the image, which is cut off; "
                           "they cannot be read", qPrintable(givenPath), reader.outside);
    std::shared_ptr<ImageRoot> opened(new ImageRoot(givenPath, std::move(image), std::move(root), reader.entries));
    opened->m_cutOff = reader.outside > 0;
    return opened;
}

ImageRoot::ImageRoot(QString path, std::shared_ptr<Image> image, std::unique_ptr<Node> root, int entries)
    : m_path(std::move(path)), m_image(std::move(image)), m_root(std::move(root)), m_entryCount(entries),
      m_files(std::make_unique<ReadQueue>(QStringLiteral("files")))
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

qint64 ImageRoot::filePosition(const QStringList &components) const
{
    const Node *node = find(components);
    return node && !node->directory ? qint64(node->lsn) : -1;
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
