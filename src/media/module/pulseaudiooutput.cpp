#include "media/module/pulseaudiooutput.h"

#include "media/module/soundmixer.h"

#include <pulse/pulseaudio.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tuxelan {

namespace {

const AudioOutput::Format kFormat = AudioOutput::format();
// What the server holds of the stream: short, because a play reports its end about this
// much (and the ring's fill) before the end is heard, so that a loop joins on; long
// enough not to underrun on a busy machine.
constexpr int kServerBufferMs = 60;
// What the ring is kept filled to, and what it can hold.
constexpr int kRingFillMs = 30;
constexpr qint64 kRingFrames = 8192;
// Between two notes of the server's clock the position is reckoned on, but never
// further than this: an output that stalls does not run away.
constexpr int kMaxReckonMs = 40;
// A server that has not answered by then is taken for absent.
constexpr qint64 kConnectTimeoutMs = 3000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PulseAudioOutput::PulseAudioOutput(std::shared_ptr<SoundMixer> mixer)
    : AudioOutput(std::move(mixer)),
      m_ring(std::make_unique<qint16[]>(size_t(kRingFrames * kFormat.channels))),
      m_scratch(size_t(kRingFrames * kFormat.channels))
{
    m_loop = pa_threaded_mainloop_new();
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!m_loop || m_wakeFd < 0)
        return;
    pa_threaded_mainloop_set_name(m_loop, "sound-server");
    m_api = pa_threaded_mainloop_get_api(m_loop);
    // Set up before the loop runs: nothing else touches the loop yet.
    m_wakeEvent = m_api->io_new(m_api, m_wakeFd, PA_IO_EVENT_INPUT,
                                &PulseAudioOutput::onWake, this);
    if (!m_wakeEvent || pa_threaded_mainloop_start(m_loop) < 0) {
        if (m_wakeEvent)
            m_api->io_free(m_wakeEvent);
        m_wakeEvent = nullptr;
        return;
    }
    m_running = true;
    connect();
}

PulseAudioOutput::~PulseAudioOutput()
{
    if (m_running) {
        m_quit.store(true);
        wake();
        // libpulse's thread lets go of everything, then signals; that takes no round trip
        // to the server.
        pa_threaded_mainloop_lock(m_loop);
        while (!m_tornDown)
            pa_threaded_mainloop_wait(m_loop);
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PulseAudioOutput::wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void PulseAudioOutput::connect()
{
    if (!m_running || status() != Status::Unavailable)
        return;
    setStatus(Status::Connecting);
    m_wantConnection.store(true);
    wake();
}

void PulseAudioOutput::begin()
{
    // Nothing reads the ring now: the last stream is closed.
    m_ringWritten.store(0);
    m_ringRead.store(0);
    m_hungry.store(false);
    m_streamFailed.store(false);
    m_playedFrames.store(-1);
    m_streamBase = mixer().renderedFrames();
    pump();
    m_wantStream.store(true);
    wake();
}

bool PulseAudioOutput::pump()
{
    if (m_streamFailed.load() || status() != Status::Ready)
        return false;
    const qint64 written = m_ringWritten.load(std::memory_order_relaxed);
    const qint64 fill = written - m_ringRead.load(std::memory_order_acquire);
    const qint64 want = qint64(kFormat.sampleRate) * kRingFillMs / 1000 - fill;
    if (want > 0) {
        mixer().render(m_scratch.data(), want);
        const qint64 at = written % kRingFrames;
        const qint64 first = std::min(want, kRingFrames - at);
        std::memcpy(m_ring.get() + at * kFormat.channels, m_scratch.data(), size_t(first * kFormat.bytesPerFrame()));
        std::memcpy(m_ring.get(), m_scratch.data() + first * kFormat.channels,
                    size_t((want - first) * kFormat.bytesPerFrame()));
        m_ringWritten.store(written + want, std::memory_order_release);
    }
    if (m_hungry.exchange(false))
        wake();
    // The server's clock, as last published by the stream.
    qint64 played = -1;
    qint64 atNs = 0;
    quint32 before = 0;
    quint32 after = 0;
    do {
        before = m_playedSequence.load(std::memory_order_acquire);
        played = m_playedFrames.load(std::memory_order_relaxed);
        atNs = m_playedAtNs.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        after = m_playedSequence.load(std::memory_order_relaxed);
    } while ((before & 1) || before != after);
    if (played >= 0)
        mixer().noteHeard(m_streamBase + played, kMaxReckonMs, atNs);
    return true;
}

void PulseAudioOutput::end()
{
    m_wantClose.store(true);
    wake();
    // libpulse's thread answers at once, server or not; a second at most.
    (void)m_closed.try_acquire_for(std::chrono::seconds(1));
}

// libpulse's thread from here on, with its lock held.

void PulseAudioOutput::onWake(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self)
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
    static_cast<PulseAudioOutput *>(self)->serve();
}

void PulseAudioOutput::serve()
{
    if (m_quit.load()) {
        tearDown();
        return;
    }
    if (m_wantConnection.exchange(false) && !m_context)
        startConnecting();
    if (m_wantClose.exchange(false)) {
        m_wantStream.store(false);
        releaseStream();
        m_closed.release();
    }
    if (m_wantStream.exchange(false))
        openStream();
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        const size_t writable = pa_stream_writable_size(m_stream);
        if (writable != size_t(-1) && writable > 0)
            write(writable);
    }
}

void PulseAudioOutput::tearDown()
{
    releaseStream();
    dropContext();
    if (m_wakeEvent) {
        m_api->io_free(m_wakeEvent);
        m_wakeEvent = nullptr;
    }
    setStatus(Status::Unavailable);
    m_tornDown = true;
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseAudioOutput::startConnecting()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tuxelan");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "tuxelan");
    m_context = pa_context_new_with_proplist(m_api, "Tuxelan", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        lose();
        return;
    }
    pa_context_set_state_callback(m_context, &PulseAudioOutput::onContextState, this);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(kConnectTimeoutMs) * 1000);
    m_deadline = m_api->time_new(m_api, &when, &PulseAudioOutput::onDeadline, this);
    // A failure to start is reported through the state callback, or here.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        lose();
}

void PulseAudioOutput::onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    output->m_api->time_free(output->m_deadline);
    output->m_deadline = nullptr;
    // Connected, or still waiting for a server that does not answer.
    if (output->m_context && !output->m_ready)
        output->lose();
}

void PulseAudioOutput::onContextState(pa_context *context, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Whether there is an output to play to: the server names its default sink.
        pa_operation_unref(pa_context_get_server_info(context, &PulseAudioOutput::onServerInfo, self));
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Refused, or the server went away; dealt with on the next turn of the loop, not
        // from inside the connection's own callback.
        pa_mainloop_api_once(output->m_api, &PulseAudioOutput::onContextLost, self);
        break;
    default:
        break;
    }
}

void PulseAudioOutput::onContextLost(pa_mainloop_api *, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (output->m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(output->m_context)))
        output->lose();
}

void PulseAudioOutput::onServerInfo(pa_context *, const pa_server_info *info, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (!output->m_context)
        return;
    if (!info || !info->default_sink_name || !*info->default_sink_name) {
        output->lose();
        return;
    }
    output->cancelDeadline();
    output->m_ready = true;
    output->setStatus(Status::Ready);
}

void PulseAudioOutput::cancelDeadline()
{
    if (m_deadline) {
        m_api->time_free(m_deadline);
        m_deadline = nullptr;
    }
}

void PulseAudioOutput::lose()
{
    releaseStream();
    dropContext();
    m_streamFailed.store(true);
    setStatus(Status::Unavailable);
}

void PulseAudioOutput::dropContext()
{
    cancelDeadline();
    m_ready = false;
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioOutput::openStream()
{
    if (m_stream)
        return;
    if (!m_ready) {
        m_streamFailed.store(true);
        return;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kFormat.sampleRate), uint8_t(kFormat.channels)};
    m_stream = pa_stream_new(m_context, "Tuxelan", &spec, nullptr);
    if (!m_stream) {
        m_streamFailed.store(true);
        return;
    }
    pa_stream_set_state_callback(m_stream, &PulseAudioOutput::onStreamState, this);
    pa_stream_set_write_callback(m_stream, &PulseAudioOutput::onWrite, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(kServerBufferMs * 1000, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        releaseStream();
        m_streamFailed.store(true);
    }
}

void PulseAudioOutput::releaseStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseAudioOutput::onStreamState(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (stream == output->m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        output->m_streamFailed.store(true);
}

void PulseAudioOutput::onWrite(pa_stream *stream, size_t bytes, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (stream == output->m_stream)
        output->write(bytes);
}

// The server asks for `bytes` more: what the ring has of it.
void PulseAudioOutput::write(size_t bytes)
{
    const qint64 asked = qint64(bytes) / kFormat.bytesPerFrame();
    const qint64 read = m_ringRead.load(std::memory_order_relaxed);
    qint64 frames = std::min(asked, m_ringWritten.load(std::memory_order_acquire) - read);
    if (frames < asked)
        m_hungry.store(true);
    if (frames > 0) {
        void *data = nullptr;
        size_t size = size_t(frames * kFormat.bytesPerFrame());
        // The server's own memory: nothing is allocated here.
        if (pa_stream_begin_write(m_stream, &data, &size) < 0 || !data)
            return;
        frames = std::min<qint64>(frames, qint64(size) / kFormat.bytesPerFrame());
        const qint64 at = read % kRingFrames;
        const qint64 first = std::min(frames, kRingFrames - at);
        auto *out = static_cast<qint16 *>(data);
        std::memcpy(out, m_ring.get() + at * kFormat.channels, size_t(first * kFormat.bytesPerFrame()));
        std::memcpy(out + first * kFormat.channels, m_ring.get(), size_t((frames - first) * kFormat.bytesPerFrame()));
        m_ringRead.store(read + frames, std::memory_order_release);
        pa_stream_write(m_stream, data, size_t(frames * kFormat.bytesPerFrame()), nullptr, 0, PA_SEEK_RELATIVE);
    }
    publishPlayed();
}

void PulseAudioOutput::publishPlayed()
{
    pa_usec_t playedUs = 0;
    if (pa_stream_get_time(m_stream, &playedUs) < 0)
        return;
    const quint32 sequence = m_playedSequence.load(std::memory_order_relaxed);
    m_playedSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_playedFrames.store(qint64(playedUs) * kFormat.sampleRate / 1'000'000, std::memory_order_relaxed);
    m_playedAtNs.store(nowNs(), std::memory_order_relaxed);
    m_playedSequence.store(sequence + 2, std::memory_order_release);
}

} // namespace tuxelan
