/*
 * Decodes a picture from a file or from bytes in memory, and answers with a null image when
 * reading, the size check or decoding fails.
 */
#include "platform/picturefile.h"

#include "core/fileservices.h"

#include <QBuffer>
#include <QImageReader>

namespace tuxelan::PictureFile {

QImage fromData(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Asked for before the pixels are decoded, so a picture with a side over kMaxSide is refused
    // before memory is spent on it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage load(const FileServices &files, const QString &path)
{
    bool ok = false;
    const QByteArray bytes = files.readAll(path, FileServices::kReadLimit, &ok);
    if (!ok || bytes.isEmpty())
        return {};
    return fromData(bytes);
}

} // namespace tuxelan::PictureFile
