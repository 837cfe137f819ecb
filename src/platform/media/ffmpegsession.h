#pragma once

#include "platform/media/ffmpegclock.h"
#include "platform/media/ffmpegdecoder.h"
#include "platform/media/mediaplayer.h"

#include <QAudioDevice>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>

class QIODevice;

namespace tuxelan {

class FfmpegVoice;

// What a player's user-interface side and its worker both look at.
struct FfmpegWorkerFlags {
    // Set when nothing is worth waiting for any more: reading and decoding stop at once.
    std::atomic_bool abort{false};
};

// One open medium on a player's worker thread: decodes ahead, keeps the clock, feeds its
// voice in the sound output, and sends each picture out when the clock reaches it. Every
// public slot is invoked queued from the player; every signal reaches the player queued.
class FfmpegSession : public QObject {
    Q_OBJECT
public:
    FfmpegSession(const QAudioDevice &output, std::shared_ptr<FfmpegWorkerFlags> flags);
    ~FfmpegSession() override;

    // Before the worker starts: the medium to read, owned from now on.
    void setSource(std::unique_ptr<QIODevice> source);

    void open(tuxelan::MediaType type);
    void rewind();
    void play(quint64 serial);
    void pause();
    // Frees the decoder, leaves the end of a sound that has just ended to play out in the
    // output, then deletes the session and ends its thread.
    void shutdown();

signals:
    void failed();
    void frameReady(const QImage &frame);
    // `serial` is the one of the play() that reached the end.
    void finished(quint64 serial);

private:
    enum class State { Idle, Failed, Stopped, Playing, Ended };
    enum class VoiceState { Off, Running, Suspended };

    void fail();
    void createOutput();
    void startSound();
    void stopSound();
    void dropOutput();
    void onVoiceNotice();

    void requestPump();
    void pump();
    bool needsDecoding() const;
    void decodeStep();
    void transferAudio();

    void service();
    void scheduleService();
    void presentDue(qint64 nowUs);
    void presentAll();
    void reachEnd();

    qint64 heardFrames() const;
    qint64 clockUs() const;
    bool presenting() const;

    QAudioDevice m_outputDevice;
    std::shared_ptr<FfmpegWorkerFlags> m_flags;
    std::unique_ptr<QIODevice> m_source;
    std::unique_ptr<FfmpegDecoder> m_decoder;
    State m_state = State::Idle;
    quint64 m_playSerial = 0;
    FfmpegClock m_clock;
    FfmpegClock m_suspendedClock;

    std::deque<FfmpegDecoder::VideoFrame> m_frames;
    QByteArray m_pendingAudio; // decoded, not yet given to the output

    std::unique_ptr<FfmpegVoice> m_voice;
    VoiceState m_voiceState = VoiceState::Off;
    // While not playing, the output keeps running up to this stream frame, so that the
    // end of the last play is heard whole and a play that follows at once joins on.
    qint64 m_lingerUntilFrame = -1;

    QTimer m_timer;
    bool m_pumpQueued = false;
    bool m_shuttingDown = false;
};

} // namespace tuxelan
