#pragma once

#include <QImage>
#include <QString>

namespace tuxelan {

class FileServices;

namespace JpegDecoder {
class Rows;
}

// Loads pictures (JPEG, BMP) by their content, whatever their names say. A file
// that is missing, unreadable, truncated or absurd gives a null image.
namespace PictureFile {

// Pictures larger than this on either side are refused rather than decoded.
inline constexpr int kMaxSide = 8192;

// The picture in the file at `path`, decoded by the decoding process.
QImage load(const FileServices &files, const QString &path);
// `bytes` decoded by the decoding process (sandbox/decoderprocess.h).
QImage decodeConfined(const QByteArray &bytes);
// The decoding itself, done in the decoding process.
QImage fromData(const QByteArray &bytes);
// As fromData() for the colour JPEGs that it decodes itself, into `rows` as they are
// decoded; false for anything else, which fromData() decides.
bool jpegFromData(const QByteArray &bytes, JpegDecoder::Rows &rows);

} // namespace PictureFile

} // namespace tuxelan
