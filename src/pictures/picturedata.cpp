#include "pictures/picturefile.h"

#include "pictures/jpegdecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace tuxelan::PictureFile {

namespace {

// The readers fill in what a cut file lacks (grey, or black rows) and still return a
// picture; a box shows nothing rather than part of one. A JPEG is whole when its last
// scan is followed by the end-of-image marker (FF D9 cannot occur inside a scan); an
// uncompressed BMP when the rows its header promises lie within the file.
bool isWhole(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayView("\xFF\xD8", 2))) {
        // The same test without reading through the scans: there is a scan, the last
        // end-of-image marker follows one, and no scan starts after it.
        const QByteArrayView startOfScan("\xFF\xDA", 2);
        const qsizetype firstScan = bytes.indexOf(startOfScan);
        const qsizetype end = bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
        return firstScan >= 0 && end > firstScan && bytes.indexOf(startOfScan, end) < 0;
    }
    if (!bytes.startsWith("BM"))
        return true;
    if (bytes.size() < 26)
        return false;
    const auto u16 = [&](qsizetype at) { return qint64(qFromLittleEndian<quint16>(bytes.constData() + at)); };
    const auto u32 = [&](qsizetype at) { return qint64(qFromLittleEndian<quint32>(bytes.constData() + at)); };
    const qint64 pixels = u32(10);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (u32(14) == 12) { // the old OS/2 header
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else {
        if (bytes.size() < 34)
            return false;
        width = qAbs(qint64(qint32(u32(18))));
        height = qAbs(qint64(qint32(u32(22))));
        bits = u16(28);
        compression = u32(30);
    }
    if (pixels >= bytes.size())
        return false;
    // Run-length and embedded pictures have no size to check beforehand.
    constexpr qint64 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return true;
    const qint64 row = (width * bits + 31) / 32 * 4;
    return pixels + row * height <= bytes.size();
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3));
}

} // namespace

bool jpegFromData(const QByteArray &bytes, JpegDecoder::Rows &rows)
{
    return isJpeg(bytes) && isWhole(bytes) && JpegDecoder::decodeRows(bytes, kMaxSide, rows);
}

QImage fromData(const QByteArray &bytes)
{
    if (!isWhole(bytes))
        return {};
    // Most pictures are colour JPEGs: decoded straight into the form they are painted in.
    if (isJpeg(bytes)) {
        if (QImage picture = JpegDecoder::decode(bytes, kMaxSide); !picture.isNull())
            return picture;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace tuxelan::PictureFile
