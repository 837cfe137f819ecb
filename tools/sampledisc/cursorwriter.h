#pragma once

#include <QByteArray>
#include <QPoint>

namespace sampledisc {

// Writes the pen cursor "pen_l.cur" byte by byte in the Windows cursor format: an
// icon directory of type 2 with one 32x32 entry whose hotspot is the pen's tip, then
// the image as a 16-colour DIB (BITMAPINFOHEADER, palette, XOR bitmap, AND mask).
class CursorWriter {
public:
    static constexpr int kSize = 32;

    static QByteArray penCursor();
    // Where the tip is, in pixels from the top-left corner.
    static QPoint hotspot();

private:
    // Palette index of pixel (x, y), or -1 where the cursor is transparent.
    static int penPixel(int x, int y);
};

} // namespace sampledisc
