#include "decoder/picturestream.h"

#include "pictures/jpegdecoder.h"
#include "pictures/picturefile.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tuxelan::PictureStream {

namespace {

using DecoderChannel::PictureOutput;

// Rows written into the file made ready as they are decoded, by a thread of their own
// while the next rows are decoded, from a few buffers that stay in the processors'
// caches: written after the decoding, they took a quarter as long again.
class AheadRows : public JpegDecoder::Rows {
public:
    AheadRows(PictureOutput &output, int channel) : m_output(output), m_channel(channel) {}
    ~AheadRows() override
    {
        stopWriter();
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
        m_buffer.resize(m_line * kRowsAtOnce * kBuffers);
        if (!DecoderChannel::send(m_channel, &m_reply, sizeof(m_reply), m_file))
            return false;
        m_writer = std::thread([this] { writeRows(); });
        return true;
    }
    uchar *rows(int, int *count) override
    {
        std::unique_lock lock(m_mutex);
        // The next buffer, once the writer is done with it.
        while (m_waiting.size() == kBuffers && !m_failed)
            m_changed.wait(lock);
        *count = kRowsAtOnce;
        return bufferOf(m_next);
    }
    bool written(int first, int count) override
    {
        std::unique_lock lock(m_mutex);
        m_waiting.push_back({m_next++, first, count});
        m_changed.notify_all();
        return !m_failed;
    }

    // Seals the file once every row is in it; the reply that says so.
    bool finish(DecoderChannel::Reply *reply)
    {
        if (!stopWriter() || !PictureOutput::seal(m_file))
            return false;
        *reply = m_reply;
        reply->decoded = 1;
        return true;
    }

private:
    static constexpr int kRowsAtOnce = 16;
    static constexpr std::size_t kBuffers = 4;

    struct Rows {
        std::size_t buffer; // counted from the first, in turn
        int first;
        int count;
    };

    uchar *bufferOf(std::size_t turn) { return m_buffer.data() + (turn % kBuffers) * m_line * kRowsAtOnce; }

    void writeRows()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_waiting.empty() && !m_stopping)
                m_changed.wait(lock);
            if (m_waiting.empty())
                return;
            const Rows rows = m_waiting.front();
            lock.unlock();
            const bool ok = PictureOutput::writeAt(m_file, bufferOf(rows.buffer), m_line * std::size_t(rows.count),
                                                   m_line * std::size_t(rows.first));
            lock.lock();
            m_waiting.pop_front();
            m_failed = m_failed || !ok;
            m_changed.notify_all();
        }
    }

    // Lets the writer write what waits and end; whether every row was written.
    bool stopWriter()
    {
        if (!m_writer.joinable())
            return false;
        {
            std::unique_lock lock(m_mutex);
            m_stopping = true;
            m_changed.notify_all();
        }
        m_writer.join();
        return !m_failed;
    }

    PictureOutput &m_output;
    int m_channel;
    int m_file = -1;
    std::size_t m_line = 0;
    std::vector<uchar> m_buffer;
    DecoderChannel::Reply m_reply;
    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Rows> m_waiting;
    std::size_t m_next = 0;
    bool m_stopping = false;
    bool m_failed = false;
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
