#include "pictures/cursorfile.h"

#include "core/fileservices.h"
#include "pictures/keptfiles.h"
#include "sandbox/decoderprocess.h"

#include <QPixmap>

namespace tuxelan::CursorFile {

std::optional<Image> decodeConfined(const QByteArray &bytes)
{
    const DecoderProcess::Decoded decoded = DecoderProcess::decode(DecoderChannel::Kind::Cursor, bytes, kMaxSide);
    if (decoded.picture.isNull())
        return std::nullopt;
    return Image{decoded.picture, decoded.hotspot};
}

QCursor load(const FileServices &files, const QString &path)
{
    // Every screen sets the same cursor: parsed once.
    const auto parsed = KeptFiles::decoded<Image>(files, path, 1024 * 1024, decodeConfined);
    if (!parsed)
        return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(parsed->image), parsed->hotspot.x(), parsed->hotspot.y());
}

} // namespace tuxelan::CursorFile
