#include "pictures/cursorfile.h"

#include "core/fileservices.h"
#include "core/stage.h"
#include "pictures/keptfiles.h"
#include "pictures/pixelscale.h"
#include "sandbox/decoderprocess.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtEndian>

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
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With the stage, when it is drawn smaller to fit the screen.
    return cursorAt(*parsed, (screen ? screen->devicePixelRatio() : 1.0) * Stage::scale());
}

QCursor cursorAt(const Image &cursor, double scale)
{
    if (qAbs(scale - 1.0) < 0.001 || scale <= 0)
        return QCursor(QPixmap::fromImage(cursor.image), cursor.hotspot.x(), cursor.hotspot.y());
    // The window system shows a cursor's image by its own pixels, whatever the scale
    // of the program's windows.
    const QSize size = (QSizeF(cursor.image.size()) * scale).toSize();
    const QImage scaled = cursor.image.scaled(size, Qt::IgnoreAspectRatio,
                                              smoothAtScale(scale) ? Qt::SmoothTransformation : Qt::FastTransformation);
    const QPoint hotspot(qBound(0, qRound(cursor.hotspot.x() * scale), size.width() - 1),
                         qBound(0, qRound(cursor.hotspot.y() * scale), size.height() - 1));
    return QCursor(QPixmap::fromImage(scaled), hotspot.x(), hotspot.y());
}

} // namespace tuxelan::CursorFile
