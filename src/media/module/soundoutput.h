#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tuxelan {

struct SoundMixer;
struct SoundVoiceState;
class PulseLink;
class SoundVoice;

// The program's one sound output: one connection to the sound server (the default
// one, or PULSE_SERVER's) and one playback stream on it, into which every sound that
// plays is mixed. Owned by the media module's back end (PlaybackEngineFactory).
//
// Threads. libpulse's own thread (its threaded main loop, "sound-output") alone makes,
// uses and frees the connection and the stream: connecting, the stream's requests for
// more sound, mixing, and closing. Players' worker threads feed their voices and read
// their counters under the mixer's mutex, and ask the output thread for what they need
// (a stream, a new connection) by posting to it; they never take libpulse's lock. The
// output thread holds libpulse's lock around its callbacks and takes the mixer's mutex
// inside it, never the other way round.
//
// Connecting starts with the output and does not block anyone: the state callbacks and
// a timer on libpulse's loop settle it (ready, or unavailable after a refusal, a server
// without an output, or kConnectTimeoutMs without an answer). When the server goes away,
// every voice fails (its player goes on silently, by the clock) and the next voice made
// after a pause asks for a new connection, so that later sounds are heard again once a
// server is back.
//
// The destructor stops the output thread after it has let go of the stream and the
// connection; voices still alive are failed first. Players' workers must be joined by
// then.
class SoundOutput {
public:
    enum class Status { Connecting, Ready, Unavailable };

    SoundOutput();
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    Status status() const;
    // Waits at most `waitMs` for a connection attempt under way to settle.
    Status waitUntilSettled(int waitMs) const;

    // A voice in the mix, or null when there is no output. While a connection is being
    // made, waits at most `waitMs` for it. When the last connection failed or was lost
    // a while ago, asks for a new one first. `notify`: see SoundVoice.
    std::unique_ptr<SoundVoice> createVoice(std::function<void()> notify, int waitMs);

    // The mix's format: signed 16-bit at this rate and with this many channels.
    static int sampleRate();
    static int channels();

private:
    std::shared_ptr<SoundMixer> m_mixer;
    std::unique_ptr<PulseLink> m_link;
};

// One player's sound in the output. The player's worker queues samples in the mix's
// format, lets the voice run or stops it, and reads the counters its clock is made
// from; all of it is safe from any thread.
//
// While running, the voice is handed to the output frame for frame with the others;
// when its queue runs dry it gives silence, which counts as a stall while more is to
// come (it delays what follows). The counters are in the voice's own frames: handed
// (samples and silence given to the output while running) and heard (of those, what
// the output has played). Stopping a voice takes it out of the mix at once; what the
// output already holds of it (under a tenth of a second) still plays.
class SoundVoice {
public:
    // Lets the voice go: what it still has queued plays if it is running, then the
    // mixer drops it. `notify` is never called again.
    ~SoundVoice();
    SoundVoice(const SoundVoice &) = delete;
    SoundVoice &operator=(const SoundVoice &) = delete;

    int sampleRate() const { return SoundOutput::sampleRate(); }
    int channels() const { return SoundOutput::channels(); }
    int bytesPerFrame() const { return channels() * 2; }

    void append(const QByteArray &samples);
    // Drops the queued samples.
    void clear();
    void setRunning(bool running);
    void setMoreToCome(bool more);
    // `notify` (see createVoice) is called on the output thread with the mixer locked:
    // it may only post. It is called once after a request of the output leaves fewer
    // than `frames` queued, and again only after rearm(); a negative mark asks for none.
    // It is also called when the output fails, after which outputFailed() is true.
    void setLowWater(qint64 frames);
    void rearm();

    bool outputFailed() const;
    qint64 queuedFrames() const;
    qint64 handedFrames() const;
    qint64 heardFrames() const;
    qint64 stallFrames() const;
    // The size of the output's last request: about what the next one will take.
    qint64 lastRequestFrames() const;

private:
    friend class SoundOutput;
    SoundVoice(std::shared_ptr<SoundMixer> mixer, std::shared_ptr<SoundVoiceState> state);

    std::shared_ptr<SoundMixer> m_mixer;
    std::shared_ptr<SoundVoiceState> m_state;
};

} // namespace tuxelan
