#include "pictures/jpegdecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tuxelan::JpegDecoder {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Quiet, but counting warnings as the library's own handler does.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// Only plain C state lives between setjmp() and a longjmp() out of the library; the
// rows are the caller's and are written through the pointer.
bool decodeInto(Rows *rows, const QByteArray &bytes, int maxSide)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    // Markers that Qt's reader turns into the picture's text, orientation or colour space.
    jpeg_save_markers(&info, JPEG_COM, 16);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 16);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 16);
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.num_components == 3
              && info.out_color_space == JCS_RGB && !info.marker_list && int(info.image_width) <= maxSide
              && int(info.image_height) <= maxSide;
    if (ok) {
        info.out_color_space = JCS_EXT_BGRX; // QImage::Format_RGB32 in memory, on little-endian machines
        int dotsPerMeterX = 0, dotsPerMeterY = 0;
        if (info.density_unit == 1) {
            dotsPerMeterX = int(100. * info.X_density / 2.54);
            dotsPerMeterY = int(100. * info.Y_density / 2.54);
        } else if (info.density_unit == 2) {
            dotsPerMeterX = int(100. * info.X_density);
            dotsPerMeterY = int(100. * info.Y_density);
        }
        jpeg_start_decompress(&info);
        ok = rows->start(int(info.output_width), int(info.output_height), dotsPerMeterX, dotsPerMeterY);
        while (ok && info.output_scanline < info.output_height) {
            const int first = int(info.output_scanline);
            int count = 0;
            uchar *at = rows->rows(first, &count);
            count = qMin(count, int(info.output_height) - first);
            if (!at || count <= 0)
                break;
            const std::size_t line = std::size_t(info.output_width) * 4;
            for (int i = 0; i < count; ++i) {
                JSAMPROW row = at + std::size_t(i) * line;
                jpeg_read_scanlines(&info, &row, 1);
            }
            ok = rows->written(first, count);
        }
        ok = ok && info.output_scanline == info.output_height;
        if (ok)
            jpeg_finish_decompress(&info);
        // A damaged file makes the library warn and fill in; Qt's reader decides then.
        ok = ok && errors.base.num_warnings == 0;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

// Rows straight into a picture.
class PictureRows : public Rows {
public:
    bool start(int width, int height, int dotsPerMeterX, int dotsPerMeterY) override
    {
        picture = QImage(width, height, QImage::Format_RGB32);
        picture.setDotsPerMeterX(dotsPerMeterX); // (0 leaves Qt's own)
        picture.setDotsPerMeterY(dotsPerMeterY);
        return !picture.isNull();
    }
    uchar *rows(int first, int *count) override
    {
        *count = picture.height() - first;
        return picture.scanLine(first);
    }
    bool written(int, int) override { return true; }

    QImage picture;
};

} // namespace

QImage decode(const QByteArray &bytes, int maxSide)
{
    PictureRows rows;
    if (!decodeRows(bytes, maxSide, rows))
        return {};
    return rows.picture;
}

bool decodeRows(const QByteArray &bytes, int maxSide, Rows &rows)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || bytes.size() < 4)
        return false;
    return decodeInto(&rows, bytes, maxSide);
}

} // namespace tuxelan::JpegDecoder
