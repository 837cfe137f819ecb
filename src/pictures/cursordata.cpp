/*
 * Turns the bytes of a cursor or icon file into one ARGB picture with its hotspot. parse reads the
 * directory, picks the entry with the largest area among those whose data lies inside the file,
 * and hands that data to Qt's PNG reader or to decodeDib. Numbers are fetched through Reader,
 * where has() must approve a range before the getters touch it. There is no second try: when the
 * chosen image cannot be decoded the result is nullopt, even if smaller entries are intact.
 */
#include "pictures/cursorfile.h"

#include <QtEndian>

namespace tuxelan::CursorFile {

namespace {

// Holds a reference, so the byte array must outlive the reader. The getters make no range check of
// their own.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}
    bool has(qint64 offset, qint64 length) const
    {
        // Compares the length with what is left after the offset; adding the two could overflow.
        return offset >= 0 && length >= 0 && offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }
    quint8 u8(qint64 at) const { return quint8(m_bytes[at]); }
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    qint32 i32(qint64 at) const { return qFromLittleEndian<qint32>(m_bytes.constData() + at); }
    QByteArray slice(qint64 at, qint64 length) const { return m_bytes.mid(at, length); }

private:
    const QByteArray &m_bytes;
};

struct Entry {
    int width = 0;
    int height = 0;
    QPoint hotspot;
    quint32 size = 0;
    quint32 offset = 0;
};

// Rows are padded to whole 32-bit units: 33 pixels at 1 bit give (33 + 31) / 32 = 2 units, so 8
// bytes.
qint64 rowBytes(qint64 width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

std::optional<QImage> decodeDib(const Reader &in, qint64 at, qint64 length)
{
    if (!in.has(at, 40) || length < 40)
        return std::nullopt;
    const quint32 headerSize = in.u32(at);
    const qint32 width = in.i32(at + 4);
    const qint32 doubledHeight = in.i32(at + 8);
    const int bitCount = in.u16(at + 14);
    const quint32 compression = in.u32(at + 16);
    const quint32 colorsUsed = in.u32(at + 32);
    if (headerSize < 40 || headerSize > length)
        return std::nullopt;
    // The height counts the XOR and the AND bitmaps together.
    const qint32 height = doubledHeight / 2;
    // A negative height, the mark of a top-down bitmap, is refused here as well.
    if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide)
        return std::nullopt;
    if (compression != 0)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return std::nullopt;

    const qint64 paletteAt = at + headerSize;
    qint64 paletteSize = 0;
    if (bitCount <= 8) {
        const quint32 maxColors = 1u << bitCount;
        // A count of 0 means the full palette, 16 colours at 4 bits; a count above the maximum is
        // taken the same way.
        paletteSize = (colorsUsed == 0 || colorsUsed > maxColors) ? maxColors : colorsUsed;
    }
    const qint64 xorAt = paletteAt + paletteSize * 4;
    const qint64 xorRow = rowBytes(width, bitCount);
    const qint64 andAt = xorAt + xorRow * height;
    const qint64 andRow = rowBytes(width, 1);
    const qint64 end = andAt + andRow * height;
    // Header, palette and both bitmaps are checked at once, so the pixel loops can read without
    // asking has() again. The AND mask must be present even when a 32-bit image brings its own
    // alpha.
    if (end - at > length || !in.has(at, end - at))
        return std::nullopt;

    QImage image(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const qint64 row = xorAt + xorRow * (height - 1 - y); // rows are stored bottom-up
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb color = 0;
            if (bitCount == 32) {
                const qint64 p = row + qint64(x) * 4;
                color = qRgba(in.u8(p + 2), in.u8(p + 1), in.u8(p), in.u8(p + 3));
                anyAlpha = anyAlpha || in.u8(p + 3) != 0;
            } else if (bitCount == 24) {
                const qint64 p = row + qint64(x) * 3;
                color = qRgb(in.u8(p + 2), in.u8(p + 1), in.u8(p));
            } else {
                const int perByte = 8 / bitCount;
                const quint8 byte = in.u8(row + x / perByte);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 gives a shift of 4
                // and x = 1 a shift of 0.
                const int shift = 8 - bitCount * (x % perByte + 1);
                const quint32 index = (byte >> shift) & ((1u << bitCount) - 1);
                // A file may declare fewer colours than its bit depth can address; a larger index
                // would take bitmap bytes for a colour.
                if (index >= paletteSize)
                    return std::nullopt;
                const qint64 p = paletteAt + qint64(index) * 4;
                color = qRgb(in.u8(p + 2), in.u8(p + 1), in.u8(p));
            }
            line[x] = color;
        }
    }
    // Without an alpha channel of its own, the AND mask says which pixels are
    // transparent (1) and which show the XOR colour (0). Pixels that would invert
    // the screen are drawn black.
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const qint64 row = andAt + andRow * (height - 1 - y);
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // One bit per pixel, highest bit first: x = 10 is bit 5 of the row's second byte.
                const bool transparent = (in.u8(row + x / 8) >> (7 - x % 8)) & 1;
                if (!transparent)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255);
                else if ((line[x] & 0xFFFFFF) != 0)
                    line[x] = qRgba(0, 0, 0, 255);
                else
                    line[x] = 0;
            }
        }
    }
    return image;
}

} // namespace

std::optional<Image> parse(const QByteArray &bytes)
{
    const Reader in(bytes);
    if (!in.has(0, 6) || in.u16(0) != 0)
        return std::nullopt;
    const int type = in.u16(2);
    const int count = in.u16(4);
    if ((type != 1 && type != 2) || count == 0 || !in.has(6, qint64(count) * 16))
        return std::nullopt;

    // The largest image is the one drawn at the cursor's size on today's screens.
    std::optional<Entry> best;
    for (int i = 0; i < count; ++i) {
        const qint64 at = 6 + qint64(i) * 16;
        Entry entry;
        // The directory has one byte for each side, where 0 stands for 256.
        entry.width = in.u8(at) == 0 ? 256 : in.u8(at);
        entry.height = in.u8(at + 1) == 0 ? 256 : in.u8(at + 1);
        // Only cursor files keep a hotspot in these two fields, so an icon gets its top-left
        // corner.
        entry.hotspot = type == 2 ? QPoint(in.u16(at + 4), in.u16(at + 6)) : QPoint(0, 0);
        entry.size = in.u32(at + 8);
        entry.offset = in.u32(at + 12);
        if (!in.has(entry.offset, entry.size))
            continue;
        // Strictly larger, so of two entries with the same area the first one stays.
        if (!best || entry.width * entry.height > best->width * best->height)
            best = entry;
    }
    if (!best)
        return std::nullopt;

    std::optional<QImage> image;
    // The data's own signature tells PNG from DIB, as the directory entry does not say which it
    // is.
    if (best->size >= 8 && in.slice(best->offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        QImage png = QImage::fromData(in.slice(best->offset, best->size), "PNG");
        if (!png.isNull() && png.width() <= kMaxSide && png.height() <= kMaxSide)
            image = png.convertToFormat(QImage::Format_ARGB32);
    } else {
        image = decodeDib(in, best->offset, best->size);
    }
    if (!image)
        return std::nullopt;
    QPoint hotspot = best->hotspot;
    // The hotspot comes from the directory but the size from the decoded image, and the two may
    // disagree: x = 40 in an image 32 wide becomes 31.
    hotspot.setX(qBound(0, hotspot.x(), image->width() - 1));
    hotspot.setY(qBound(0, hotspot.y(), image->height() - 1));
    return Image{*image, hotspot};
}

} // namespace tuxelan::CursorFile
