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
// picture is the caller's and is written through the pointer.
bool decodeInto(QImage *picture, const QByteArray &bytes, int maxSide)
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
        jpeg_start_decompress(&info);
        *picture = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
        ok = !picture->isNull();
        while (ok && info.output_scanline < info.output_height) {
            JSAMPROW row = picture->scanLine(int(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        if (ok)
            jpeg_finish_decompress(&info);
        // A damaged file makes the library warn and fill in; Qt's reader decides then.
        ok = ok && errors.base.num_warnings == 0;
        if (ok && info.density_unit == 1) {
            picture->setDotsPerMeterX(int(100. * info.X_density / 2.54));
            picture->setDotsPerMeterY(int(100. * info.Y_density / 2.54));
        } else if (ok && info.density_unit == 2) {
            picture->setDotsPerMeterX(int(100. * info.X_density));
            picture->setDotsPerMeterY(int(100. * info.Y_density));
        }
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

QImage decode(const QByteArray &bytes, int maxSide)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || bytes.size() < 4)
        return {};
    QImage picture;
    if (!decodeInto(&picture, bytes, maxSide))
        return {};
    return picture;
}

} // namespace tuxelan::JpegDecoder
