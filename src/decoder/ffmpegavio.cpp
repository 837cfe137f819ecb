/*
 * Bridges libavformat's buffered input to a QIODevice. The context hands `this` back to the static
 * read and seek callbacks, which move the device's own position. The device is borrowed, so it
 * must outlive any use of the context.
 */
#include "decoder/ffmpegavio.h"

#include <QIODevice>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace tuxelan {

namespace {
// Large enough for a few AVI chunks, small enough that a seek drops little.
constexpr int kBufferSize = 32 * 1024;
} // namespace

FfmpegAvio::FfmpegAvio(QIODevice *device, std::shared_ptr<const std::atomic_bool> abort)
    : m_device(device), m_abort(std::move(abort))
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return;
    // The 0 makes the context read-only, hence no write callback. If this fails, the buffer still
    // belongs to us.
    m_context = avio_alloc_context(buffer, kBufferSize, 0, this, &FfmpegAvio::read, nullptr, &FfmpegAvio::seek);
    if (!m_context)
        av_free(buffer);
}

FfmpegAvio::~FfmpegAvio()
{
    if (m_context) {
        // libavformat may have replaced the buffer; free the one the context holds now.
        av_freep(&m_context->buffer);
        // Frees the context but not its buffer, which therefore had to go first.
        avio_context_free(&m_context);
    }
}

bool FfmpegAvio::restart()
{
    if (!m_context)
        return false;
    return avio_seek(m_context, 0, SEEK_SET) == 0;
}

int FfmpegAvio::read(void *opaque, unsigned char *buffer, int size)
{
    auto *self = static_cast<FfmpegAvio *>(opaque);
    if (self->m_abort && self->m_abort->load())
        return AVERROR_EXIT;
    const qint64 got = self->m_device->read(reinterpret_cast<char *>(buffer), size);
    if (got < 0)
        return AVERROR(EIO);
    // libavformat expects an error code at the end, not a count of 0.
    if (got == 0)
        return AVERROR_EOF;
    return int(got);
}

int64_t FfmpegAvio::seek(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<FfmpegAvio *>(opaque);
    QIODevice *device = self->m_device;
    // A question about the length; the position must not move.
    if (whence & AVSEEK_SIZE)
        return device->size();
    qint64 target = 0;
    // AVSEEK_FORCE may be combined with the origin, so it is masked off.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = device->pos() + offset;
        break;
    case SEEK_END:
        // With 1000 bytes, an offset of -8 gives 992.
        target = device->size() + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || !device->seek(target))
        return AVERROR(EIO);
    return target;
}

} // namespace tuxelan
