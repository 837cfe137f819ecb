#pragma once

#include "media/module/audiooutput.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <vector>

namespace tuxelan {

// The output on the sound server, through libpulse: one connection (the default server,
// or PULSE_SERVER's) and, while it plays, one stream fed with the mix.
//
// Threads. libpulse's own thread (its threaded main loop) alone makes, uses and frees
// the connection and the stream. The thread that drives this output (SoundOutput's)
// renders the mix into a ring of a few tens of milliseconds with pump(); the stream's
// requests take from the ring. The two hand over through the ring's two atomic indices
// and the stream's played time through a sequence counter: inside libpulse's callbacks
// nothing of ours is locked or allocated. Requests to libpulse's thread (connect, open
// or close the stream, quit) are atomic flags and a wake-up on an eventfd.
//
// Connecting does not block anyone: status() says Connecting until the server answers
// with an output to play to (Ready), refuses, goes away, or lets kConnectTimeoutMs pass
// (Unavailable). Whoever drives the output decides when to try again (connect()).
class PulseAudioOutput : public AudioOutput {
public:
    enum class Status { Connecting, Ready, Unavailable };

    // Starts connecting at once.
    explicit PulseAudioOutput(std::shared_ptr<SoundMixer> mixer);
    ~PulseAudioOutput() override;

    Status status() const { return m_status.load(std::memory_order_acquire); }
    // Asks for a new connection, when the last one failed or was lost.
    void connect();

    // While Ready: opens a stream that plays the mix from the next frame rendered.
    void begin();
    // Renders what the ring lacks and tells the mixer what the server has played. False
    // when the stream failed or the connection went.
    bool pump();
    // Closes the stream; what it still held is not heard.
    void end();

private:
    static void onWake(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self);
    static void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void onContextState(pa_context *context, void *self);
    static void onContextLost(pa_mainloop_api *, void *self);
    static void onServerInfo(pa_context *, const struct pa_server_info *info, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWrite(pa_stream *stream, size_t bytes, void *self);

    // libpulse's thread.
    void serve();
    void startConnecting();
    void lose();
    void dropContext();
    void cancelDeadline();
    void openStream();
    void releaseStream();
    void write(size_t bytes);
    void publishPlayed();
    void tearDown();

    // Any thread.
    void wake();
    void setStatus(Status status) { m_status.store(status, std::memory_order_release); }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_mainloop_api *m_api = nullptr;
    int m_wakeFd = -1;
    pa_io_event *m_wakeEvent = nullptr;
    bool m_running = false;
    bool m_tornDown = false;
    std::atomic<Status> m_status{Status::Unavailable};
    std::atomic_bool m_wantConnection{false};
    std::atomic_bool m_wantStream{false};
    std::atomic_bool m_wantClose{false};
    std::atomic_bool m_quit{false};
    std::binary_semaphore m_closed{0};

    // libpulse's thread only.
    pa_context *m_context = nullptr;
    pa_time_event *m_deadline = nullptr;
    bool m_ready = false;
    pa_stream *m_stream = nullptr;

    // The ring: frames of the mix, written by the driving thread, read by libpulse's.
    std::unique_ptr<qint16[]> m_ring;
    std::atomic<qint64> m_ringWritten{0};
    std::atomic<qint64> m_ringRead{0};
    std::atomic_bool m_hungry{false};
    std::atomic_bool m_streamFailed{false};
    // The stream's played frames and when that was, under a sequence counter (odd while
    // being written).
    std::atomic<quint32> m_playedSequence{0};
    std::atomic<qint64> m_playedFrames{-1};
    std::atomic<qint64> m_playedAtNs{0};

    // The driving thread only.
    qint64 m_streamBase = 0;
    std::vector<qint16> m_scratch;
};

} // namespace tuxelan
