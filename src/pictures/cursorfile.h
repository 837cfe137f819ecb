#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

#include <optional>

namespace tuxelan {

class FileServices;

// Reads Windows cursor files (.cur, and .ico for good measure): the directory of
// images with their hotspots, then one image as a DIB with XOR and AND masks
// (1, 4, 8, 24 or 32 bits per pixel) or as PNG. Everything is checked against the
// file's size; a damaged file gives no cursor.
namespace CursorFile {

// Larger cursors are refused.
inline constexpr int kMaxSide = 256;

struct Image {
    QImage image; // ARGB32, transparent where the AND mask says so
    QPoint hotspot;
};

// The reading itself, done in the decoding process (sandbox/decoderprocess.h).
std::optional<Image> parse(const QByteArray &bytes);
// `bytes` read by the decoding process.
std::optional<Image> decodeConfined(const QByteArray &bytes);

// The cursor in the file at `path`, read by the decoding process, or the ordinary
// arrow when it cannot be read. It is scaled with the stage (see cursorAt).
QCursor load(const FileServices &files, const QString &path);

// A cursor of `image` with its hot spot, drawn `scale` device pixels per pixel as
// the stage is: by whole pixels, without smoothing, at a whole scale; smoothly
// otherwise; as it is at 1.
QCursor cursorAt(const Image &cursor, double scale);

} // namespace CursorFile

} // namespace tuxelan
