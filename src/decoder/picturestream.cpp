#include "decoder/picturestream.h"

#include "pictures/jpegdecoder.h"
#include "pictures/picturefile.h"

#include <unistd.h>

#include <vector>

namespace tuxelan::PictureStream {

namespace {

using DecoderChannel::PictureOutput;

// Rows written into the file made ready as they are decoded, a few at a time from a
// buffer that stays in the processor's cache.
class AheadRows : public JpegDecoder::Rows {
public:
    AheadRows(PictureOutput &output, int channel) : m_output(output), m_channel(channel) {}
    ~AheadRows() override
    {
        if (m_file >= 0)
            ::close(m_file);
    }

    bool start(int width, int height, int dotsPerMeterX, int dotsPerMeterY) override
    {
        m_line = std::size_t(width) * 4;
        m_file = m_output.take(m_line * std::size_t(height));
        if (m_file < 0)
            return false;
        m_reply.decoded = DecoderChannel::kAhead;
        m_reply.width = width;
        m_reply.height = height;
        m_reply.format = int(QImage::Format_RGB32);
        m_reply.bytesPerLine = int(m_line);
        m_reply.dotsPerMeterX = dotsPerMeterX;
        m_reply.dotsPerMeterY = dotsPerMeterY;
        m_buffer.resize(m_line * kRowsAtOnce);
        return DecoderChannel::send(m_channel, &m_reply, sizeof(m_reply), m_file);
    }
    uchar *rows(int, int *count) override
    {
        *count = kRowsAtOnce;
        return m_buffer.data();
    }
    bool written(int first, int count) override
    {
        return PictureOutput::writeAt(m_file, m_buffer.data(), m_line * std::size_t(count),
                                      m_line * std::size_t(first));
    }

    // Seals the file once every row is in it; the reply that says so.
    bool finish(DecoderChannel::Reply *reply)
    {
        if (!PictureOutput::seal(m_file))
            return false;
        *reply = m_reply;
        reply->decoded = 1;
        return true;
    }

private:
    static constexpr int kRowsAtOnce = 16;
    PictureOutput &m_output;
    int m_channel;
    int m_file = -1;
    std::size_t m_line = 0;
    std::vector<uchar> m_buffer;
    DecoderChannel::Reply m_reply;
};

} // namespace

int decode(const QByteArray &bytes, PictureOutput &output, int channel, DecoderChannel::Reply *reply)
{
    if (output.capacity() > 0) {
        AheadRows rows(output, channel);
        if (PictureFile::jpegFromData(bytes, rows) && rows.finish(reply))
            return -1;
    }
    // Anything else, a picture the file made ready does not suit, or a JPEG that the
    // library warned about (the file passed ahead is then left for this reply's).
    return output.write(PictureFile::fromData(bytes), QPoint(), reply);
}

} // namespace tuxelan::PictureStream
