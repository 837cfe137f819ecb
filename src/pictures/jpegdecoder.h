#pragma once

#include <QByteArray>
#include <QImage>

namespace tuxelan::JpegDecoder {

// Decodes a colour JPEG straight into QImage::Format_RGB32, with the JPEG library that
// Qt's own reader uses and the same settings, so the pixels are the same. Qt's reader
// decodes into 24-bit rows and converts each row to 32 bits, which takes a quarter of
// its time. Returns a null image for anything else (greyscale or CMYK, with Exif data,
// a colour profile or a comment, damaged, larger than `maxSide`): Qt's reader, which
// knows what to do with those, decodes them as before.
QImage decode(const QByteArray &bytes, int maxSide);

} // namespace tuxelan::JpegDecoder
