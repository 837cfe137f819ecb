#include "sampledisc/cursorwriter.h"

#include <QtEndian>

#include <cmath>

namespace sampledisc {

namespace {

// The sixteen colours of the standard Windows palette, as (red, green, blue).
constexpr quint8 kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
constexpr int kBlack = 0, kSilver = 7, kGrey = 8, kRed = 9, kYellow = 11;

// The pen lies on the diagonal from its tip at the lower left to its cap at the
// upper right.
constexpr double kTipX = 1.5, kTipY = 30.5, kEndX = 29.5, kEndY = 2.5;

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QPoint CursorWriter::hotspot() { return QPoint(int(kTipX), int(kTipY)); }

int CursorWriter::penPixel(int x, int y)
{
    const double dx = kEndX - kTipX;
    const double dy = kEndY - kTipY;
    const double length = std::hypot(dx, dy);
    const double px = x + 0.5 - kTipX;
    const double py = y + 0.5 - kTipY;
    const double along = (px * dx + py * dy) / length;          // 0 at the tip
    const double across = std::fabs(px * dy - py * dx) / length; // from the axis
    if (along < -0.8 || along > length + 0.5)
        return -1;

    const double nib = 8.0;     // the cone from the tip
    const double ferrule = 10.5;
    const double cap = length - 5.0;
    const double radius = along < nib ? 0.6 + along * (2.9 / nib) : 3.5;
    if (across > radius)
        return -1;
    if (along < 1.2)
        return kBlack; // the tip itself, where the hotspot is
    if (across > radius - 1.0)
        return kBlack; // outline
    if (along < nib)
        return along < nib * 0.55 ? kGrey : kSilver;
    if (along < ferrule)
        return kSilver;
    return along < cap ? kYellow : kRed;
}

QByteArray CursorWriter::penCursor()
{
    constexpr int kColours = 16;
    constexpr int kXorRow = kSize / 2;          // 4 bits per pixel, already a multiple of 4
    constexpr int kAndRow = kSize / 8;          // 1 bit per pixel, already a multiple of 4
    constexpr int kHeaderBytes = 40;
    constexpr int kImageBytes = kXorRow * kSize + kAndRow * kSize;
    constexpr int kResourceBytes = kHeaderBytes + kColours * 4 + kImageBytes;
    constexpr int kImageOffset = 6 + 16;

    QByteArray out;
    // ICONDIR: reserved, type 2 (cursor), one image.
    appendLe16(out, 0);
    appendLe16(out, 2);
    appendLe16(out, 1);
    // ICONDIRENTRY: width, height, colours, reserved, hotspot x and y, size, offset.
    out.append(char(kSize));
    out.append(char(kSize));
    out.append(char(kColours));
    out.append(char(0));
    appendLe16(out, quint16(hotspot().x()));
    appendLe16(out, quint16(hotspot().y()));
    appendLe32(out, kResourceBytes);
    appendLe32(out, kImageOffset);
    // BITMAPINFOHEADER; the height counts the XOR bitmap and the AND mask together.
    appendLe32(out, kHeaderBytes);
    appendLe32(out, kSize);
    appendLe32(out, kSize * 2);
    appendLe16(out, 1);  // planes
    appendLe16(out, 4);  // bits per pixel
    appendLe32(out, 0);  // no compression
    appendLe32(out, kImageBytes);
    appendLe32(out, 0);  // pixels per metre, x and y
    appendLe32(out, 0);
    appendLe32(out, kColours);
    appendLe32(out, 0);
    for (const auto &colour : kPalette) { // RGBQUAD is blue, green, red, reserved
        out.append(char(colour[2]));
        out.append(char(colour[1]));
        out.append(char(colour[0]));
        out.append(char(0));
    }
    // XOR bitmap, bottom row first; transparent pixels are black here and set in the
    // AND mask.
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 2) {
            const int left = qMax(0, penPixel(x, y));
            const int right = qMax(0, penPixel(x + 1, y));
            out.append(char((left << 4) | right));
        }
    // AND mask, bottom row first, leftmost pixel in the high bit; 1 = transparent.
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 8) {
            quint8 bits = 0;
            for (int i = 0; i < 8; ++i)
                if (penPixel(x + i, y) < 0)
                    bits |= quint8(0x80 >> i);
            out.append(char(bits));
        }
    Q_ASSERT(out.size() == kImageOffset + kResourceBytes);
    return out;
}

} // namespace sampledisc
