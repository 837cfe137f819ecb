#include "media/module/soundoutput.h"

#include <pulse/pulseaudio.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace tuxelan {

namespace {

// The mix: CD rate, stereo, signed 16-bit; the sound server converts it to the card's.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
constexpr int kBytesPerFrame = kMixChannels * 2;
// What the output holds: short, because a play reports its end this much before the end
// is heard (so that a loop joins on) and a stopped sound goes on this long; long enough
// not to underrun on a busy machine.
constexpr int kOutputBufferMs = 80;
// With nothing running this long, the stream is closed; the next sound opens one.
constexpr int kIdleStopMs = 2000;
// Between two requests of the output the position is reckoned on from the last one, but
// never further than this: an output that stalls does not run away.
constexpr qint64 kMaxReckonMs = 40;
// A server that has not answered by then is taken for absent.
constexpr qint64 kConnectTimeoutMs = 3000;
// After a failed or lost connection, the next voice asks for a new one once this much
// has passed; after each attempt that fails again, twice as long, up to kRetryMaxMs.
constexpr qint64 kRetryFirstMs = 1000;
constexpr qint64 kRetryMaxMs = 16000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Where a run of a voice's frames went in the mix.
struct Segment {
    qint64 mixStart;
    qint64 voiceStart;
    qint64 length;
};

} // namespace

struct SoundVoiceState {
    QByteArray queue;
    qsizetype readAt = 0;
    bool running = false;
    bool moreToCome = false;
    bool released = false;
    bool failed = false;
    bool notified = false;
    qint64 handed = 0;
    qint64 stall = 0;
    qint64 lowWater = -1;
    std::deque<Segment> segments;
    std::function<void()> notify;

    qint64 queuedFrames() const { return (queue.size() - readAt) / kBytesPerFrame; }
};

// What the voices and the output thread share, under `mutex`.
struct SoundMixer {
    mutable std::mutex mutex;
    mutable std::condition_variable settled;
    SoundOutput::Status status = SoundOutput::Status::Connecting;
    std::vector<std::shared_ptr<SoundVoiceState>> voices;

    // Requests for the output thread, and how to wake it (-1 once it is gone).
    bool wantStream = false;
    bool wantConnection = false;
    bool quit = false;
    int wakeFd = -1;
    // When the last connection failed or was lost, and how long until the next try.
    qint64 failedAtNs = 0;
    qint64 retryAfterMs = kRetryFirstMs;

    // Every frame handed to the output, and the size of its last request.
    qint64 mixedFrames = 0;
    qint64 lastRequest = 0;
    qint64 idleFrames = 0;
    // A stream is open; where it was when last asked (the mix frame being heard) and when.
    bool streaming = false;
    bool positioned = false;
    qint64 heardMix = 0;
    qint64 heardAtNs = 0;

    // With the mutex held.
    void wake()
    {
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
        }
    }

    void setStatus(SoundOutput::Status to)
    {
        status = to;
        settled.notify_all();
    }

    // The mix frame being heard now; with no stream open, everything handed to it.
    qint64 heardMixNow() const
    {
        if (!streaming)
            return mixedFrames;
        if (!positioned)
            return heardMix;
        const qint64 reckonNs = std::min<qint64>(nowNs() - heardAtNs, kMaxReckonMs * 1'000'000);
        const qint64 reckoned = heardMix + std::max<qint64>(reckonNs, 0) * kMixRate / 1'000'000'000;
        return std::min(reckoned, mixedFrames);
    }

    void dropVoice(const SoundVoiceState *state)
    {
        std::erase_if(voices, [state](const auto &v) { return v.get() == state; });
    }

    void dropReleased(bool drained)
    {
        std::erase_if(voices, [drained](const auto &v) {
            return v->released && (!drained || !v->running || v->queuedFrames() == 0);
        });
    }

    // Every voice goes on without sound.
    void failVoices()
    {
        streaming = false;
        for (const auto &voice : voices) {
            voice->failed = true;
            voice->running = false;
            if (voice->notify)
                voice->notify();
        }
        dropReleased(false);
    }
};

// The output thread's side: libpulse's threaded main loop with the connection and the
// stream. Apart from the constructor and destructor (which run before the loop starts
// and after it has stopped, or wait for it), everything here runs on that thread, with
// libpulse's lock held.
class PulseLink {
public:
    explicit PulseLink(std::shared_ptr<SoundMixer> mixer) : m_mixer(std::move(mixer))
    {
        m_loop = pa_threaded_mainloop_new();
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (!m_loop || m_wakeFd < 0) {
            giveUp();
            return;
        }
        pa_threaded_mainloop_set_name(m_loop, "sound-output");
        m_api = pa_threaded_mainloop_get_api(m_loop);
        // Set up before the loop runs: nothing else touches the loop yet.
        m_wakeEvent = m_api->io_new(m_api, m_wakeFd, PA_IO_EVENT_INPUT, &PulseLink::onWake, this);
        {
            std::lock_guard lock(m_mixer->mutex);
            m_mixer->wakeFd = m_wakeFd;
            m_mixer->wantConnection = true;
            m_mixer->wake();
        }
        if (!m_wakeEvent || pa_threaded_mainloop_start(m_loop) < 0) {
            if (m_wakeEvent)
                m_api->io_free(m_wakeEvent);
            m_wakeEvent = nullptr;
            giveUp();
            return;
        }
        m_running = true;
    }

    ~PulseLink()
    {
        if (m_running) {
            {
                std::lock_guard lock(m_mixer->mutex);
                m_mixer->quit = true;
                m_mixer->wake();
            }
            // The output thread lets go of everything, then signals; that takes no
            // round trip to the server.
            pa_threaded_mainloop_lock(m_loop);
            while (!m_tornDown)
                pa_threaded_mainloop_wait(m_loop);
            pa_threaded_mainloop_unlock(m_loop);
            pa_threaded_mainloop_stop(m_loop);
        }
        {
            std::lock_guard lock(m_mixer->mutex);
            m_mixer->wakeFd = -1;
            m_mixer->failVoices();
            m_mixer->voices.clear();
            m_mixer->setStatus(SoundOutput::Status::Unavailable);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    PulseLink(const PulseLink &) = delete;
    PulseLink &operator=(const PulseLink &) = delete;

private:
    // No output at all, for good: the loop could not be made.
    void giveUp()
    {
        std::lock_guard lock(m_mixer->mutex);
        m_mixer->wakeFd = -1;
        m_mixer->failedAtNs = std::numeric_limits<qint64>::max() / 2;
        m_mixer->setStatus(SoundOutput::Status::Unavailable);
    }

    static void onWake(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self)
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
        static_cast<PulseLink *>(self)->serve();
    }

    void serve()
    {
        std::unique_lock lock(m_mixer->mutex);
        if (m_mixer->quit) {
            lock.unlock();
            tearDown();
            return;
        }
        const bool connect = std::exchange(m_mixer->wantConnection, false);
        const bool stream = std::exchange(m_mixer->wantStream, false);
        lock.unlock();
        if (connect && !m_context)
            startConnecting();
        if (stream)
            openStream();
    }

    void tearDown()
    {
        releaseStream();
        dropContext();
        if (m_wakeEvent) {
            m_api->io_free(m_wakeEvent);
            m_wakeEvent = nullptr;
        }
        m_tornDown = true;
        pa_threaded_mainloop_signal(m_loop, 0);
    }

    void startConnecting()
    {
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tuxelan");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "tuxelan");
        m_context = pa_context_new_with_proplist(m_api, "Tuxelan", properties);
        pa_proplist_free(properties);
        if (!m_context) {
            lose(true);
            return;
        }
        {
            std::lock_guard lock(m_mixer->mutex);
            m_mixer->setStatus(SoundOutput::Status::Connecting);
        }
        pa_context_set_state_callback(m_context, &PulseLink::onContextState, this);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(kConnectTimeoutMs) * 1000);
        m_deadline = m_api->time_new(m_api, &when, &PulseLink::onDeadline, this);
        // A failure to start is reported through the state callback, or here.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            lose(true);
    }

    static void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        auto *link = static_cast<PulseLink *>(self);
        link->m_api->time_free(link->m_deadline);
        link->m_deadline = nullptr;
        // Connected, or still waiting for a server that does not answer.
        if (link->m_context && !link->m_ready)
            link->lose(true);
    }

    static void onContextState(pa_context *context, void *self)
    {
        auto *link = static_cast<PulseLink *>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Whether there is an output to play to: the server names its default sink.
            pa_operation_unref(pa_context_get_server_info(context, &PulseLink::onServerInfo, self));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Refused, or the server went away; dealt with on the next turn of the loop,
            // not from inside the connection's own callback.
            pa_mainloop_api_once(link->m_api, &PulseLink::onContextLost, self);
            break;
        default:
            break;
        }
    }

    static void onContextLost(pa_mainloop_api *, void *self)
    {
        auto *link = static_cast<PulseLink *>(self);
        if (link->m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(link->m_context)))
            link->lose(!link->m_ready);
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *link = static_cast<PulseLink *>(self);
        if (!link->m_context)
            return;
        if (!info || !info->default_sink_name || !*info->default_sink_name) {
            link->lose(true);
            return;
        }
        link->cancelDeadline();
        link->m_ready = true;
        std::lock_guard lock(link->m_mixer->mutex);
        link->m_backoffMs = kRetryFirstMs;
        link->m_mixer->setStatus(SoundOutput::Status::Ready);
        // A voice that started while connecting opens the stream now.
        if (std::any_of(link->m_mixer->voices.begin(), link->m_mixer->voices.end(),
                        [](const auto &v) { return v->running; })) {
            link->m_mixer->wantStream = true;
            link->m_mixer->wake();
        }
    }

    void cancelDeadline()
    {
        if (m_deadline) {
            m_api->time_free(m_deadline);
            m_deadline = nullptr;
        }
    }

    // The connection failed or went away: every voice goes on silently, and a later one
    // asks for a new connection. `attemptFailed`: it never was ready, so wait longer
    // before the next try.
    void lose(bool attemptFailed)
    {
        releaseStream();
        dropContext();
        std::lock_guard lock(m_mixer->mutex);
        m_mixer->failVoices();
        m_mixer->failedAtNs = nowNs();
        if (!attemptFailed)
            m_backoffMs = kRetryFirstMs;
        m_mixer->retryAfterMs = m_backoffMs;
        if (attemptFailed)
            m_backoffMs = std::min(m_backoffMs * 2, kRetryMaxMs);
        m_mixer->setStatus(SoundOutput::Status::Unavailable);
    }

    void dropContext()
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

    // Opens a stream when a voice runs and none is open.
    void openStream()
    {
        {
            std::lock_guard lock(m_mixer->mutex);
            if (m_stream || !std::any_of(m_mixer->voices.begin(), m_mixer->voices.end(),
                                          [](const auto &v) { return v->running; }))
                return;
            if (!m_ready) {
                // The connection is on its way: the stream follows once it is ready.
                if (m_context)
                    return;
                m_mixer->failVoices();
                return;
            }
            // The stream starts empty: its time counts from the frames mixed so far.
            m_mixer->streaming = true;
            m_mixer->positioned = false;
            m_mixer->heardMix = m_mixer->mixedFrames;
            m_mixer->idleFrames = 0;
            m_streamBase = m_mixer->mixedFrames;
        }
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kMixRate), uint8_t(kMixChannels)};
        m_stream = pa_stream_new(m_context, "Tuxelan", &spec, nullptr);
        if (!m_stream) {
            failStream();
            return;
        }
        pa_stream_set_state_callback(m_stream, &PulseLink::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseLink::onWrite, this);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(kOutputBufferMs * 1000, &spec));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            failStream();
    }

    // The stream failed: the voices playing go on silently; a later sound opens a new one.
    void failStream()
    {
        releaseStream();
        std::lock_guard lock(m_mixer->mutex);
        m_mixer->failVoices();
    }

    void closeStream()
    {
        releaseStream();
        std::lock_guard lock(m_mixer->mutex);
        m_mixer->streaming = false;
    }

    void releaseStream()
    {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    static void onStreamState(pa_stream *stream, void *self)
    {
        auto *link = static_cast<PulseLink *>(self);
        if (stream == link->m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            link->failStream();
    }

    static void onWrite(pa_stream *stream, size_t bytes, void *self)
    {
        static_cast<PulseLink *>(self)->write(stream, bytes);
    }

    // The server asks for `bytes` more.
    void write(pa_stream *stream, size_t bytes)
    {
        const qint64 frames = qint64(bytes) / kBytesPerFrame;
        if (frames <= 0 || stream != m_stream)
            return;
        m_mix.assign(size_t(frames * kMixChannels), 0);
        bool idleTooLong = false;
        {
            std::lock_guard lock(m_mixer->mutex);
            bool anyRunning = false;
            for (const auto &voice : m_mixer->voices) {
                if (!voice->running)
                    continue;
                anyRunning = true;
                mixIn(*voice, frames);
            }
            m_mixer->dropReleased(true);
            m_mixer->mixedFrames += frames;
            m_mixer->lastRequest = frames;
            m_mixer->idleFrames = anyRunning ? 0 : m_mixer->idleFrames + frames;
            idleTooLong = m_mixer->idleFrames > qint64(kMixRate) * kIdleStopMs / 1000;
        }
        m_out.resize(m_mix.size());
        for (size_t i = 0; i < m_mix.size(); ++i)
            m_out[i] = qint16(std::clamp<qint32>(m_mix[i], std::numeric_limits<qint16>::min(),
                                                 std::numeric_limits<qint16>::max()));
        pa_stream_write(stream, m_out.data(), size_t(frames * kBytesPerFrame), nullptr, 0, PA_SEEK_RELATIVE);
        notePosition(stream);
        // Not from inside the stream's own callback: on the next turn of the loop.
        if (idleTooLong)
            pa_mainloop_api_once(m_api, &PulseLink::onIdle, this);
    }

    static void onIdle(pa_mainloop_api *, void *self)
    {
        auto *link = static_cast<PulseLink *>(self);
        {
            std::lock_guard lock(link->m_mixer->mutex);
            if (link->m_mixer->idleFrames <= qint64(kMixRate) * kIdleStopMs / 1000)
                return;
        }
        link->closeStream();
    }

    // With the mixer locked.
    void mixIn(SoundVoiceState &voice, qint64 frames)
    {
        const qint64 taken = std::min(voice.queuedFrames(), frames);
        const auto *samples = reinterpret_cast<const qint16 *>(voice.queue.constData() + voice.readAt);
        for (qint64 i = 0; i < taken * kMixChannels; ++i)
            m_mix[size_t(i)] += samples[i];
        voice.readAt += taken * kBytesPerFrame;
        if (voice.readAt == voice.queue.size()) {
            voice.queue.clear();
            voice.readAt = 0;
        }
        if (taken < frames && voice.moreToCome)
            voice.stall += frames - taken;
        const qint64 mixAt = m_mixer->mixedFrames;
        if (!voice.segments.empty() && voice.segments.back().mixStart + voice.segments.back().length == mixAt
            && voice.segments.back().voiceStart + voice.segments.back().length == voice.handed)
            voice.segments.back().length += frames;
        else
            voice.segments.push_back({mixAt, voice.handed, frames});
        voice.handed += frames;
        if (!voice.notified && voice.notify && voice.lowWater >= 0 && voice.queuedFrames() < voice.lowWater) {
            voice.notified = true;
            voice.notify();
        }
    }

    // The server's clock of the stream: how much of it has been played.
    void notePosition(pa_stream *stream)
    {
        pa_usec_t playedUs = 0;
        if (pa_stream_get_time(stream, &playedUs) < 0)
            return;
        std::lock_guard lock(m_mixer->mutex);
        if (!m_mixer->streaming)
            return;
        const qint64 heard = m_streamBase + qint64(playedUs) * kMixRate / 1'000'000;
        m_mixer->heardMix = std::clamp(heard, m_mixer->heardMix, m_mixer->mixedFrames);
        m_mixer->heardAtNs = nowNs();
        m_mixer->positioned = true;
        for (const auto &voice : m_mixer->voices) {
            while (voice->segments.size() > 1
                   && voice->segments.front().mixStart + voice->segments.front().length <= m_mixer->heardMix)
                voice->segments.pop_front();
        }
    }

    std::shared_ptr<SoundMixer> m_mixer;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_mainloop_api *m_api = nullptr;
    int m_wakeFd = -1;
    pa_io_event *m_wakeEvent = nullptr;
    bool m_running = false;
    bool m_tornDown = false;

    pa_context *m_context = nullptr;
    pa_time_event *m_deadline = nullptr;
    bool m_ready = false;
    qint64 m_backoffMs = kRetryFirstMs;
    pa_stream *m_stream = nullptr;
    qint64 m_streamBase = 0;
    std::vector<qint32> m_mix;
    std::vector<qint16> m_out;
};

SoundOutput::SoundOutput()
    : m_mixer(std::make_shared<SoundMixer>()), m_link(std::make_unique<PulseLink>(m_mixer))
{
}

// The link goes first: the output thread stops, then the voices still alive are failed.
SoundOutput::~SoundOutput() = default;

SoundOutput::Status SoundOutput::status() const
{
    std::lock_guard lock(m_mixer->mutex);
    return m_mixer->status;
}

SoundOutput::Status SoundOutput::waitUntilSettled(int waitMs) const
{
    std::unique_lock lock(m_mixer->mutex);
    m_mixer->settled.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                              [this] { return m_mixer->status != Status::Connecting; });
    return m_mixer->status;
}

int SoundOutput::sampleRate()
{
    return kMixRate;
}

int SoundOutput::channels()
{
    return kMixChannels;
}

std::unique_ptr<SoundVoice> SoundOutput::createVoice(std::function<void()> notify, int waitMs)
{
    std::unique_lock lock(m_mixer->mutex);
    if (m_mixer->status == Status::Unavailable && m_mixer->wakeFd >= 0
        && nowNs() - m_mixer->failedAtNs >= m_mixer->retryAfterMs * 1'000'000) {
        m_mixer->wantConnection = true;
        m_mixer->setStatus(Status::Connecting);
        m_mixer->wake();
    }
    m_mixer->settled.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                              [this] { return m_mixer->status != Status::Connecting; });
    if (m_mixer->status != Status::Ready)
        return nullptr;
    auto state = std::make_shared<SoundVoiceState>();
    state->notify = std::move(notify);
    m_mixer->voices.push_back(state);
    return std::unique_ptr<SoundVoice>(new SoundVoice(m_mixer, std::move(state)));
}

SoundVoice::SoundVoice(std::shared_ptr<SoundMixer> mixer, std::shared_ptr<SoundVoiceState> state)
    : m_mixer(std::move(mixer)), m_state(std::move(state))
{
}

SoundVoice::~SoundVoice()
{
    std::lock_guard lock(m_mixer->mutex);
    m_state->notify = nullptr;
    m_state->released = true;
    if (!m_state->running || m_state->queuedFrames() == 0 || m_mixer->wakeFd < 0)
        m_mixer->dropVoice(m_state.get());
}

void SoundVoice::append(const QByteArray &samples)
{
    if (samples.isEmpty())
        return;
    std::lock_guard lock(m_mixer->mutex);
    SoundVoiceState &s = *m_state;
    // Keep the queue from growing at its front: what was handed out is gone for good.
    if (s.readAt > 0 && s.readAt >= s.queue.size() / 2) {
        s.queue.remove(0, s.readAt);
        s.readAt = 0;
    }
    s.queue.append(samples);
}

void SoundVoice::clear()
{
    std::lock_guard lock(m_mixer->mutex);
    m_state->queue.clear();
    m_state->readAt = 0;
}

void SoundVoice::setRunning(bool running)
{
    std::lock_guard lock(m_mixer->mutex);
    if (m_state->failed)
        return;
    m_state->running = running;
    if (running && !m_mixer->streaming && !m_mixer->wantStream) {
        m_mixer->wantStream = true;
        m_mixer->wake();
    }
}

void SoundVoice::setMoreToCome(bool more)
{
    std::lock_guard lock(m_mixer->mutex);
    m_state->moreToCome = more;
}

void SoundVoice::setLowWater(qint64 frames)
{
    std::lock_guard lock(m_mixer->mutex);
    m_state->lowWater = frames;
}

void SoundVoice::rearm()
{
    std::lock_guard lock(m_mixer->mutex);
    m_state->notified = false;
}

bool SoundVoice::outputFailed() const
{
    std::lock_guard lock(m_mixer->mutex);
    return m_state->failed;
}

qint64 SoundVoice::queuedFrames() const
{
    std::lock_guard lock(m_mixer->mutex);
    return m_state->queuedFrames();
}

qint64 SoundVoice::handedFrames() const
{
    std::lock_guard lock(m_mixer->mutex);
    return m_state->handed;
}

qint64 SoundVoice::heardFrames() const
{
    std::lock_guard lock(m_mixer->mutex);
    const qint64 heardMix = m_mixer->heardMixNow();
    for (const Segment &segment : m_state->segments) {
        if (heardMix < segment.mixStart + segment.length)
            return segment.voiceStart + std::max<qint64>(heardMix - segment.mixStart, 0);
    }
    return m_state->handed;
}

qint64 SoundVoice::stallFrames() const
{
    std::lock_guard lock(m_mixer->mutex);
    return m_state->stall;
}

qint64 SoundVoice::lastRequestFrames() const
{
    std::lock_guard lock(m_mixer->mutex);
    return m_mixer->lastRequest;
}

} // namespace tuxelan
