/*
 * Feeds a pulling sink without end. append() queues decoded bytes; readData() copies them out,
 * fills the shortfall with zeros and advances the frame counters. The request handler runs last,
 * inside the read, so what it appends serves the next request.
 */
#include "platform/media/ffmpegaudiofeed.h"

#include <cstring>

namespace tuxelan {

FfmpegAudioFeed::FfmpegAudioFeed(int bytesPerFrame, QObject *parent)
    : QIODevice(parent), m_bytesPerFrame(std::max(bytesPerFrame, 1))
{
    // Unbuffered, since QIODevice would otherwise read ahead and the counters would run in front
    // of the sink.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void FfmpegAudioFeed::append(const QByteArray &samples)
{
    if (samples.isEmpty())
        return;
    // Keep the queue from growing at its front: what was handed out is gone for good.
    if (m_readAt > 0 && m_readAt >= m_queue.size() / 2) {
        m_queue.remove(0, m_readAt);
        m_readAt = 0;
    }
    m_queue.append(samples);
}

void FfmpegAudioFeed::clear()
{
    m_queue.clear();
    m_readAt = 0;
}

void FfmpegAudioFeed::resetCounters()
{
    m_handedFrames = 0;
    m_lastRequestFrames = 0;
    m_stallFrames = 0;
}

qint64 FfmpegAudioFeed::bytesAvailable() const
{
    return (m_queue.size() - m_readAt) + QIODevice::bytesAvailable();
}

qint64 FfmpegAudioFeed::readData(char *data, qint64 maxSize)
{
    // Whole frames only: with 4-byte frames, a request for 1023 bytes yields 1020, and one for 3
    // yields nothing and counts nothing.
    const qint64 wanted = maxSize - maxSize % m_bytesPerFrame;
    if (wanted <= 0)
        return 0;
    const qint64 fromQueue = std::min<qint64>(wanted, m_queue.size() - m_readAt);
    if (fromQueue > 0) {
        std::memcpy(data, m_queue.constData() + m_readAt, size_t(fromQueue));
        m_readAt += fromQueue;
    }
    if (fromQueue < wanted) {
        std::memset(data + fromQueue, 0, size_t(wanted - fromQueue));
        if (m_moreToCome)
            m_stallFrames += (wanted - fromQueue) / m_bytesPerFrame;
    }
    if (m_readAt == m_queue.size())
        clear();
    m_handedFrames += wanted / m_bytesPerFrame;
    m_lastRequestFrames = wanted / m_bytesPerFrame;
    if (m_requestHandler) {
        // While this is set, deliveredFrames() leaves out the frames just counted, which the sink
        // receives only on return.
        m_inRequest = true;
        m_requestHandler();
        m_inRequest = false;
    }
    return wanted;
}

qint64 FfmpegAudioFeed::writeData(const char *, qint64)
{
    return -1;
}

} // namespace tuxelan
