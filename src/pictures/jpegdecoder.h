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

// Where decodeRows() puts the rows of a picture as they are decoded.
class Rows {
public:
    virtual ~Rows() = default;
    // Once the header is read: the picture is `width` × `height` (Format_RGB32, at
    // the given resolution, 0 when none is given); false stops the decoding.
    virtual bool start(int width, int height, int dotsPerMeterX, int dotsPerMeterY) = 0;
    // Where rows `first` onwards go (each bytesPerLine() long), and how many of them
    // fit there, at least one.
    virtual uchar *rows(int first, int *count) = 0;
    // Rows `first` to `first + count - 1` are there; false stops the decoding.
    virtual bool written(int first, int count) = 0;
};

// As decode(), into `rows`; false for what decode() gives a null image for, which may
// be found only after some rows were written.
bool decodeRows(const QByteArray &bytes, int maxSide, Rows &rows);

} // namespace tuxelan::JpegDecoder
