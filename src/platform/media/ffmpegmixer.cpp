#include "platform/media/ffmpegmixer.h"

#include <QCoreApplication>
#include <QMutex>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

namespace tuxelan {

namespace {

// The mix: CD rate, stereo, signed 16-bit; the sound server converts it to the card's.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
// What the output holds: short, because a play reports its end this much before the end
// is heard (so that a loop joins on) and a stopped sound goes on this long; long enough
// not to underrun on a busy machine.
constexpr int kOutputBufferMs = 80;
// With nothing running this long, the output stream is closed; the next sound opens one.
constexpr int kIdleStopMs = 2000;
// Between two requests of the output the position is reckoned on from the last one, but
// never further than this: an output that stalls does not run away.
constexpr qint64 kMaxReckonMs = 40;
// How long a connection to the sound server may take, and how long after a failed one
// the next voice tries again.
constexpr qint64 kConnectWaitMs = 3000;
constexpr qint64 kRetryAfterMs = 5000;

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

class PulseOutput;

} // namespace

struct FfmpegVoiceState {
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

    qint64 queuedFrames(int bytesPerFrame) const { return (queue.size() - readAt) / bytesPerFrame; }
};

// The voices and the mix's counters, under `mutex`. The output takes the mutex inside its
// own lock (the sound server connection's), never the other way round.
struct FfmpegMixerCore {
    QMutex mutex;
    std::vector<std::shared_ptr<FfmpegVoiceState>> voices;
    // Every frame handed to the output, and the size of its last request.
    qint64 mixedFrames = 0;
    qint64 lastRequest = 0;
    qint64 idleFrames = 0;
    // An output stream is open; where it was when last asked (the mix frame being heard)
    // and when that was.
    bool active = false;
    bool positioned = false;
    qint64 heardMix = 0;
    qint64 heardAtNs = 0;
    bool startQueued = false;
    PulseOutput *output = nullptr;

    static constexpr int bytesPerFrame() { return kMixChannels * 2; }

    // The mix frame being heard now; with no stream open, everything handed to it.
    qint64 heardMixNow() const
    {
        if (!active)
            return mixedFrames;
        if (!positioned)
            return heardMix;
        const qint64 reckonNs = std::min<qint64>(nowNs() - heardAtNs, kMaxReckonMs * 1'000'000);
        const qint64 reckoned = heardMix + std::max<qint64>(reckonNs, 0) * kMixRate / 1'000'000'000;
        return std::min(reckoned, mixedFrames);
    }

    void dropVoice(const FfmpegVoiceState *state)
    {
        voices.erase(std::remove_if(voices.begin(), voices.end(), [state](const auto &v) { return v.get() == state; }),
                     voices.end());
    }

    void dropReleased(bool drained)
    {
        voices.erase(std::remove_if(voices.begin(), voices.end(),
                                    [drained](const auto &v) {
                                        return v->released
                                               && (!drained || !v->running || v->queuedFrames(bytesPerFrame()) == 0);
                                    }),
                     voices.end());
    }
};

namespace {

// The one output: a playback stream on the sound server, written from the server
// connection's own thread whenever the server asks for more. Everything here runs with
// that connection locked (pa_threaded_mainloop_lock), in its callbacks or around a call.
class PulseOutput {
public:
    explicit PulseOutput(FfmpegMixerCore *core) : m_core(core) {}
    ~PulseOutput() { disconnect(); }
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Connects to the sound server (the default one, or PULSE_SERVER's) if not connected
    // or the connection was lost. False when there is none to be had.
    bool connect()
    {
        if (m_loop) {
            pa_threaded_mainloop_lock(m_loop);
            const bool ready = m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
            pa_threaded_mainloop_unlock(m_loop);
            if (ready)
                return true;
            disconnect();
        }
        if (m_failedAtNs && nowNs() - m_failedAtNs < kRetryAfterMs * 1'000'000)
            return false;
        if (!open()) {
            disconnect();
            m_failedAtNs = nowNs();
            return false;
        }
        m_failedAtNs = 0;
        return true;
    }

    // Opens a stream when a voice runs and none is open. Called without the mixer's mutex.
    void start()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        openStream();
        pa_threaded_mainloop_unlock(m_loop);
    }

    void disconnect()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        closeStream();
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

private:
    bool open()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        pa_threaded_mainloop_set_name(m_loop, "media:mixer");
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tuxelan");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "tuxelan");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Tuxelan", properties);
        pa_proplist_free(properties);
        if (!m_context)
            return false;
        pa_context_set_state_callback(m_context, &PulseOutput::onContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        const qint64 deadline = nowNs() + kConnectWaitMs * 1'000'000;
        pa_context_state_t state = pa_context_get_state(m_context);
        while (PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY && nowNs() < deadline) {
            pa_threaded_mainloop_wait(m_loop);
            state = pa_context_get_state(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        return state == PA_CONTEXT_READY;
    }

    void openStream()
    {
        {
            QMutexLocker lock(&m_core->mutex);
            m_core->startQueued = false;
            if (m_stream || !std::any_of(m_core->voices.begin(), m_core->voices.end(),
                                          [](const auto &v) { return v->running; }))
                return;
            // The stream starts empty: its time counts from the frames mixed so far.
            m_core->active = true;
            m_core->positioned = false;
            m_core->heardMix = m_core->mixedFrames;
            m_core->idleFrames = 0;
            m_streamBase = m_core->mixedFrames;
        }
        if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            failAll();
            return;
        }
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kMixRate), uint8_t(kMixChannels)};
        m_stream = pa_stream_new(m_context, "Tuxelan", &spec, nullptr);
        if (!m_stream) {
            failAll();
            return;
        }
        pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseOutput::onWrite, this);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(kOutputBufferMs * 1000, &spec));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            failAll();
    }

    void closeStream()
    {
        if (!m_stream)
            return;
        releaseStream();
        QMutexLocker lock(&m_core->mutex);
        m_core->active = false;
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

    static void onContextState(pa_context *context, void *self)
    {
        auto *output = static_cast<PulseOutput *>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        // The server went away: every voice goes on without sound.
        if (!PA_CONTEXT_IS_GOOD(state))
            output->failAll();
        pa_threaded_mainloop_signal(output->m_loop, 0);
    }

    static void onStreamState(pa_stream *stream, void *self)
    {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            static_cast<PulseOutput *>(self)->failAll();
    }

    static void onWrite(pa_stream *stream, size_t bytes, void *self)
    {
        static_cast<PulseOutput *>(self)->write(stream, bytes);
    }

    // The server asks for `bytes` more.
    void write(pa_stream *stream, size_t bytes)
    {
        constexpr int bytesPerFrame = FfmpegMixerCore::bytesPerFrame();
        const qint64 frames = qint64(bytes) / bytesPerFrame;
        if (frames <= 0 || stream != m_stream)
            return;
        m_mix.assign(size_t(frames * kMixChannels), 0);
        bool idleTooLong = false;
        {
            QMutexLocker lock(&m_core->mutex);
            bool anyRunning = false;
            for (const auto &voice : m_core->voices) {
                if (!voice->running)
                    continue;
                anyRunning = true;
                mixIn(*voice, frames);
            }
            m_core->dropReleased(true);
            m_core->mixedFrames += frames;
            m_core->lastRequest = frames;
            m_core->idleFrames = anyRunning ? 0 : m_core->idleFrames + frames;
            idleTooLong = m_core->idleFrames > qint64(kMixRate) * kIdleStopMs / 1000;
        }
        m_out.resize(m_mix.size());
        for (size_t i = 0; i < m_mix.size(); ++i)
            m_out[i] = qint16(std::clamp<qint32>(m_mix[i], std::numeric_limits<qint16>::min(),
                                                 std::numeric_limits<qint16>::max()));
        pa_stream_write(stream, m_out.data(), size_t(frames * bytesPerFrame), nullptr, 0, PA_SEEK_RELATIVE);
        notePosition(stream);
        if (idleTooLong) {
            // Not from inside the stream's own callback: on the next turn of the loop.
            pa_mainloop_api_once(pa_threaded_mainloop_get_api(m_loop), &PulseOutput::onIdle, this);
        }
    }

    static void onIdle(pa_mainloop_api *, void *self)
    {
        auto *output = static_cast<PulseOutput *>(self);
        {
            QMutexLocker lock(&output->m_core->mutex);
            if (output->m_core->idleFrames <= qint64(kMixRate) * kIdleStopMs / 1000)
                return;
        }
        output->closeStream();
    }

    // With the mixer locked.
    void mixIn(FfmpegVoiceState &voice, qint64 frames)
    {
        constexpr int bytesPerFrame = FfmpegMixerCore::bytesPerFrame();
        const qint64 taken = std::min(voice.queuedFrames(bytesPerFrame), frames);
        const auto *samples = reinterpret_cast<const qint16 *>(voice.queue.constData() + voice.readAt);
        for (qint64 i = 0; i < taken * kMixChannels; ++i)
            m_mix[size_t(i)] += samples[i];
        voice.readAt += taken * bytesPerFrame;
        if (voice.readAt == voice.queue.size()) {
            voice.queue.clear();
            voice.readAt = 0;
        }
        if (taken < frames && voice.moreToCome)
            voice.stall += frames - taken;
        const qint64 mixAt = m_core->mixedFrames;
        if (!voice.segments.empty() && voice.segments.back().mixStart + voice.segments.back().length == mixAt
            && voice.segments.back().voiceStart + voice.segments.back().length == voice.handed)
            voice.segments.back().length += frames;
        else
            voice.segments.push_back({mixAt, voice.handed, frames});
        voice.handed += frames;
        if (!voice.notified && voice.notify && voice.lowWater >= 0
            && voice.queuedFrames(bytesPerFrame) < voice.lowWater) {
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
        QMutexLocker lock(&m_core->mutex);
        if (!m_core->active)
            return;
        const qint64 heard = m_streamBase + qint64(playedUs) * kMixRate / 1'000'000;
        m_core->heardMix = std::clamp(heard, m_core->heardMix, m_core->mixedFrames);
        m_core->heardAtNs = nowNs();
        m_core->positioned = true;
        for (const auto &voice : m_core->voices) {
            while (voice->segments.size() > 1
                   && voice->segments.front().mixStart + voice->segments.front().length <= m_core->heardMix)
                voice->segments.pop_front();
        }
    }

    void failAll()
    {
        {
            QMutexLocker lock(&m_core->mutex);
            m_core->active = false;
            for (const auto &voice : m_core->voices) {
                voice->failed = true;
                voice->running = false;
                if (voice->notify)
                    voice->notify();
            }
            m_core->dropReleased(false);
        }
        // A later sound tries a new stream, or a new connection.
        releaseStream();
    }

    FfmpegMixerCore *m_core;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    qint64 m_streamBase = 0;
    qint64 m_failedAtNs = 0;
    std::vector<qint32> m_mix;
    std::vector<qint16> m_out;
};

QMutex g_mixerMutex;
std::shared_ptr<FfmpegMixerCore> g_mixer;

// At the program's end the stream is closed and the server connection with its thread.
void stopMixer()
{
    std::shared_ptr<FfmpegMixerCore> core;
    {
        QMutexLocker lock(&g_mixerMutex);
        core = std::move(g_mixer);
    }
    if (!core)
        return;
    PulseOutput *output = nullptr;
    {
        QMutexLocker lock(&core->mutex);
        output = std::exchange(core->output, nullptr);
    }
    delete output;
}

} // namespace

std::unique_ptr<FfmpegVoice> FfmpegVoice::create(const QAudioDevice &device, std::function<void()> notify)
{
    if (device.isNull())
        return nullptr;
    std::shared_ptr<FfmpegMixerCore> core;
    {
        QMutexLocker lock(&g_mixerMutex);
        if (!g_mixer) {
            g_mixer = std::make_shared<FfmpegMixerCore>();
            g_mixer->output = new PulseOutput(g_mixer.get());
            qAddPostRoutine(stopMixer);
        }
        // The output lives as long as the mixer: it is deleted only at the program's end,
        // with this mutex held, by which time no player is left.
        if (!g_mixer->output || !g_mixer->output->connect())
            return nullptr;
        core = g_mixer;
    }
    auto state = std::make_shared<FfmpegVoiceState>();
    state->notify = std::move(notify);
    QMutexLocker lock(&core->mutex);
    core->voices.push_back(state);
    return std::unique_ptr<FfmpegVoice>(new FfmpegVoice(std::move(core), std::move(state)));
}

FfmpegVoice::FfmpegVoice(std::shared_ptr<FfmpegMixerCore> core, std::shared_ptr<FfmpegVoiceState> state)
    : m_core(std::move(core)), m_state(std::move(state))
{
}

FfmpegVoice::~FfmpegVoice()
{
    QMutexLocker lock(&m_core->mutex);
    m_state->notify = nullptr;
    m_state->released = true;
    if (!m_state->running || m_state->queuedFrames(m_core->bytesPerFrame()) == 0 || !m_core->output)
        m_core->dropVoice(m_state.get());
}

int FfmpegVoice::sampleRate() const
{
    return kMixRate;
}

int FfmpegVoice::channels() const
{
    return kMixChannels;
}

void FfmpegVoice::append(const QByteArray &samples)
{
    if (samples.isEmpty())
        return;
    QMutexLocker lock(&m_core->mutex);
    FfmpegVoiceState &s = *m_state;
    // Keep the queue from growing at its front: what was handed out is gone for good.
    if (s.readAt > 0 && s.readAt >= s.queue.size() / 2) {
        s.queue.remove(0, s.readAt);
        s.readAt = 0;
    }
    s.queue.append(samples);
}

void FfmpegVoice::clear()
{
    QMutexLocker lock(&m_core->mutex);
    m_state->queue.clear();
    m_state->readAt = 0;
}

void FfmpegVoice::setRunning(bool running)
{
    QMutexLocker lock(&m_core->mutex);
    if (m_state->failed)
        return;
    m_state->running = running;
    if (!running || m_core->active || m_core->startQueued || !m_core->output)
        return;
    // The output's lock is taken without the mixer's held.
    m_core->startQueued = true;
    PulseOutput *output = m_core->output;
    lock.unlock();
    output->start();
}

void FfmpegVoice::setMoreToCome(bool more)
{
    QMutexLocker lock(&m_core->mutex);
    m_state->moreToCome = more;
}

void FfmpegVoice::setLowWater(qint64 frames)
{
    QMutexLocker lock(&m_core->mutex);
    m_state->lowWater = frames;
}

void FfmpegVoice::rearm()
{
    QMutexLocker lock(&m_core->mutex);
    m_state->notified = false;
}

bool FfmpegVoice::outputFailed() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_state->failed;
}

qint64 FfmpegVoice::queuedFrames() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_state->queuedFrames(m_core->bytesPerFrame());
}

qint64 FfmpegVoice::handedFrames() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_state->handed;
}

qint64 FfmpegVoice::heardFrames() const
{
    QMutexLocker lock(&m_core->mutex);
    const qint64 heardMix = m_core->heardMixNow();
    for (const Segment &segment : m_state->segments) {
        if (heardMix < segment.mixStart + segment.length)
            return segment.voiceStart + std::max<qint64>(heardMix - segment.mixStart, 0);
    }
    return m_state->handed;
}

qint64 FfmpegVoice::stallFrames() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_state->stall;
}

qint64 FfmpegVoice::lastRequestFrames() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->lastRequest;
}

} // namespace tuxelan
