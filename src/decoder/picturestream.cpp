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

// The thread that writes the rows of streamed pictures while the next rows decode,
// started with the first picture and kept for the others (starting and ending one for
// each picture cost a tenth of a millisecond).
class RowWriter {
public:
    static RowWriter &instance()
    {
        static RowWriter *writer = new RowWriter; // the process ends without ending it
        return *writer;
    }

    // Queues `size` bytes from `bytes` to be written at `at` into `file`; `rows`, the
    // job's count of what it queued and not yet written, goes down once it is.
    void write(int file, const uchar *bytes, std::size_t size, std::size_t at, int *queued, bool *failed)
    {
        std::unique_lock lock(m_mutex);
        ++*queued;
        m_waiting.push_back({file, bytes, size, at, queued, failed});
        m_changed.notify_all();
    }
    // Waits until at most `most` of what `queued` counts are left to write.
    void waitFor(const int *queued, int most)
    {
        std::unique_lock lock(m_mutex);
        while (*queued > most)
            m_changed.wait(lock);
    }

private:
    struct Job {
        int file;
        const uchar *bytes;
        std::size_t size;
        std::size_t at;
        int *queued;
        bool *failed;
    };

    RowWriter()
    {
        std::thread([this] { run(); }).detach();
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_waiting.empty())
                m_changed.wait(lock);
            const Job job = m_waiting.front();
            m_waiting.pop_front();
            lock.unlock();
            const bool ok = DecoderChannel::writeAt(job.file, job.bytes, job.size, job.at);
            lock.lock();
            *job.failed = *job.failed || !ok;
            --*job.queued;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
};

// Rows written into the file made ready as they are decoded, by the row writer while
// the next rows are decoded, from a few buffers that stay in the processors' caches:
// written after the decoding, they took a quarter as long again.
class AheadRows : public JpegDecoder::Rows {
public:
    AheadRows(PictureOutput &output, int channel) : m_output(output), m_channel(channel) {}
    ~AheadRows() override
    {
        // Nothing of the buffers may be left to write once they are gone.
        RowWriter::instance().waitFor(&m_queued, 0);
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
        return DecoderChannel::send(m_channel, &m_reply, sizeof(m_reply), m_file);
    }
    uchar *rows(int, int *count) override
    {
        // The next buffer, once the writer is done with it.
        RowWriter::instance().waitFor(&m_queued, kBuffers - 1);
        *count = kRowsAtOnce;
        return m_buffer.data() + (m_next % kBuffers) * m_line * kRowsAtOnce;
    }
    bool written(int first, int count) override
    {
        const uchar *rows = m_buffer.data() + (m_next++ % kBuffers) * m_line * kRowsAtOnce;
        RowWriter::instance().write(m_file, rows, m_line * std::size_t(count), m_line * std::size_t(first), &m_queued,
                                    &m_failed);
        return true;
    }

    // Seals the file once every row is in it; the reply that says so.
    bool finish(DecoderChannel::Reply *reply)
    {
        RowWriter::instance().waitFor(&m_queued, 0);
        if (m_failed || !PictureOutput::seal(m_file))
            return false;
        *reply = m_reply;
        reply->decoded = 1;
        return true;
    }

private:
    static constexpr int kRowsAtOnce = 16;
    static constexpr int kBuffers = 4;

    PictureOutput &m_output;
    int m_channel;
    int m_file = -1;
    std::size_t m_line = 0;
    std::vector<uchar> m_buffer;
    DecoderChannel::Reply m_reply;
    std::size_t m_next = 0;
    int m_queued = 0;      // under the row writer's lock
    bool m_failed = false; // under the row writer's lock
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
