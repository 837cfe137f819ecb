/*
 * Decodes an X window dump into an image that tests can compare pixel by pixel, and measures how
 * much of an area is lit.
 */
#include "support/screenshots.h"

#include <QtEndian>

namespace tuxelan::testing {

QImage readWindowDump(const QByteArray &dump)
{
    if (dump.size() < 100)
        return {};
    auto field = [&dump](int index) { return qFromBigEndian<quint32>(dump.constData() + 4 * index); };
    const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const quint32 byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    // The pixels follow the header and a colour map of 12 bytes an entry: a header of 107 bytes
    // and 256 colours put them at 107 + 3072 = 3179. The sum is 64 bits wide so that large header
    // values cannot wrap past the size check.
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || width == 0 || height == 0 || width > 16384 || height > 16384
        || bytesPerLine < width * 4 || start + qint64(bytesPerLine) * height > dump.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const uchar *row = reinterpret_cast<const uchar *>(dump.constData() + start + qint64(y) * bytesPerLine);
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        // The top byte is set because Format_RGB32 expects 0xff there.
        for (quint32 x = 0; x < width; ++x)
            out[x] = (byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x) : qFromBigEndian<quint32>(row + 4 * x))
                     | 0xff000000u;
    }
    return image;
}

double litShare(const QImage &image, const QRect &area)
{
    int lit = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lit += qGray(image.pixel(x, y)) > 48;
    return double(lit) / (area.width() * area.height());
}

} // namespace tuxelan::testing
