/*
 * Fills a picture with one colour and encodes it in memory with Qt's image writers. JPEG is lossy,
 * so a decoded pixel may differ slightly from the colour asked for; BMP keeps it.
 */
#include "support/pictures.h"

#include <QBuffer>
#include <QImage>

namespace tuxelan::testing {

namespace {
QByteArray encoded(QSize size, QColor color, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
} // namespace

QByteArray jpegBytes(QSize size, QColor color) { return encoded(size, color, "JPEG"); }
QByteArray bmpBytes(QSize size, QColor color) { return encoded(size, color, "BMP"); }

} // namespace tuxelan::testing
