#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>

namespace tuxelan {

// The device a QAudioSink pulls a player's sound from. It hands out the decoded samples
// queued in it and, when they run out, silence: the sink never starves, so the end of a
// sound is heard in full and a following round joins on without a gap. It counts what it
// has handed over, which is what the player's clock is made from.
//
// Used on one thread only: the player's worker, where the sink lives too.
class FfmpegAudioFeed : public QIODevice {
    Q_OBJECT
public:
    explicit FfmpegAudioFeed(int bytesPerFrame, QObject *parent = nullptr);

    void append(const QByteArray &samples);
    // Drops the queued samples.
    void clear();
    // Starts counting again, for a sink that starts again.
    void resetCounters();

    qint64 queuedFrames() const { return (m_queue.size() - m_readAt) / m_bytesPerFrame; }
    // Every frame handed to the sink since resetCounters(), samples and silence.
    qint64 handedFrames() const { return m_handedFrames; }
    // Of those, what the sink has passed on: inside a request, the frames just handed are
    // still with the sink.
    qint64 deliveredFrames() const { return m_handedFrames - (m_inRequest ? m_lastRequestFrames : 0); }
    // The size of the sink's last request: how much the next one will take.
    qint64 lastRequestFrames() const { return m_lastRequestFrames; }
    // Silence handed out since resetCounters() while the queue was empty although more
    // sound was still to come: it delays the sound after it.
    qint64 stallFrames() const { return m_stallFrames; }
    void setMoreToCome(bool more) { m_moreToCome = more; }

    // Called after each request of the sink, on its thread, inside its pull.
    void setRequestHandler(std::function<void()> handler) { m_requestHandler = std::move(handler); }

    bool isSequential() const override { return true; }
    // Never: silence follows the samples. A sink that saw an end would drain and stop.
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_bytesPerFrame;
    QByteArray m_queue;
    qsizetype m_readAt = 0;
    qint64 m_handedFrames = 0;
    qint64 m_lastRequestFrames = 0;
    qint64 m_stallFrames = 0;
    bool m_moreToCome = false;
    bool m_inRequest = false;
    std::function<void()> m_requestHandler;
};

} // namespace tuxelan
