#include "platform/media/ffmpegmixer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace tuxelan {

namespace {

// What the output holds: short, because a play reports its end this much before the end
// is heard (so that a loop joins on) and a stopped sound goes on this long; long enough
// not to underrun on a busy machine.
constexpr int kOutputBufferMs = 100;
// With nothing running this long, the output is stopped; the next sound starts it again.
constexpr int kIdleStopMs = 2000;
// Between two requests of the output the position is reckoned on from the last one, but
// never further than this: an output that stalls does not run away.
constexpr qint64 kMaxReckonMs = 40;
constexpr int kExitWaitMs = 2000;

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

class MixerOutput;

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

struct FfmpegMixerCore {
    QMutex mutex;
    QAudioFormat format;
    QAudioDevice device;
    bool deviceChanged = false;
    std::vector<std::shared_ptr<FfmpegVoiceState>> voices;
    // Every frame handed to the output, and the size of its last request.
    qint64 mixedFrames = 0;
    qint64 lastRequest = 0;
    qint64 idleFrames = 0;
    // The output is running; where it was when last asked (the mix frame being heard) and
    // when that was.
    bool active = false;
    bool positioned = false;
    qint64 heardMix = 0;
    qint64 heardAtNs = 0;
    bool startQueued = false;
    QThread *thread = nullptr;
    MixerOutput *output = nullptr;

    int bytesPerFrame() const { return format.bytesPerFrame(); }

    // The mix frame being heard now; with the output stopped, everything handed to it.
    qint64 heardMixNow() const
    {
        if (!active)
            return mixedFrames;
        if (!positioned)
            return heardMix;
        const qint64 reckonNs = std::min<qint64>(nowNs() - heardAtNs, kMaxReckonMs * 1'000'000);
        const qint64 reckoned = heardMix + std::max<qint64>(reckonNs, 0) * format.sampleRate() / 1'000'000'000;
        return std::min(reckoned, mixedFrames);
    }

    void dropVoice(const FfmpegVoiceState *state)
    {
        voices.erase(std::remove_if(voices.begin(), voices.end(), [state](const auto &v) { return v.get() == state; }),
                     voices.end());
    }
};

namespace {

// The device the one output pulls the mix from, living on the mixer's thread with the
// output (a QAudioSink) it owns.
class MixerOutput : public QIODevice {
public:
    explicit MixerOutput(FfmpegMixerCore *core) : m_core(core) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    // Never: silence follows the sound. An output that saw an end would drain and stop.
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override
    {
        return m_core->format.bytesForDuration(kOutputBufferMs * 1000) + QIODevice::bytesAvailable();
    }

    // The slots below run on the mixer's thread.
    void start()
    {
        {
            QMutexLocker lock(&m_core->mutex);
            m_core->startQueued = false;
            if (m_core->active || !std::any_of(m_core->voices.begin(), m_core->voices.end(),
                                                [](const auto &v) { return v->running; }))
                return;
            if (m_core->deviceChanged)
                dropSink();
            m_core->deviceChanged = false;
            m_core->idleFrames = 0;
        }
        if (!m_sink) {
            m_sink = new QAudioSink(m_core->device, m_core->format, this);
            if (m_sink->isNull()) {
                failAll();
                return;
            }
            m_sink->setBufferSize(qsizetype(m_core->format.bytesForDuration(kOutputBufferMs * 1000)));
            // Queued: the state may change inside the output's own calls, which must not be
            // re-entered.
            connect(m_sink, &QAudioSink::stateChanged, this, [this] { onStateChanged(); }, Qt::QueuedConnection);
        }
        {
            // What was held before is gone: the output starts empty.
            QMutexLocker lock(&m_core->mutex);
            m_core->active = true;
            m_core->positioned = false;
            m_core->heardMix = m_core->mixedFrames;
        }
        m_sink->start(this);
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState)
            failAll();
    }

    void shutdown()
    {
        {
            QMutexLocker lock(&m_core->mutex);
            m_core->active = false;
        }
        dropSink();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int bytesPerFrame = m_core->bytesPerFrame();
        const int channels = m_core->format.channelCount();
        const qint64 frames = maxSize / bytesPerFrame;
        if (frames <= 0)
            return 0;
        m_mix.assign(size_t(frames * channels), 0);
        bool idleTooLong = false;
        {
            QMutexLocker lock(&m_core->mutex);
            bool anyRunning = false;
            for (const auto &voice : m_core->voices) {
                if (!voice->running)
                    continue;
                anyRunning = true;
                mixIn(*voice, frames, bytesPerFrame);
            }
            m_core->voices.erase(std::remove_if(m_core->voices.begin(), m_core->voices.end(),
                                                [bytesPerFrame](const auto &v) {
                                                    return v->released
                                                           && (!v->running || v->queuedFrames(bytesPerFrame) == 0);
                                                }),
                                 m_core->voices.end());
            m_core->mixedFrames += frames;
            m_core->lastRequest = frames;
            m_core->idleFrames = anyRunning ? 0 : m_core->idleFrames + frames;
            idleTooLong = m_core->idleFrames > qint64(m_core->format.sampleRate()) * kIdleStopMs / 1000;
        }
        auto *out = reinterpret_cast<qint16 *>(data);
        for (size_t i = 0; i < m_mix.size(); ++i)
            out[i] = qint16(std::clamp<qint32>(m_mix[i], std::numeric_limits<qint16>::min(),
                                               std::numeric_limits<qint16>::max()));
        // Once the output has taken this, it says how much it holds.
        if (!m_publishQueued) {
            m_publishQueued = true;
            QMetaObject::invokeMethod(this, [this] { publish(); }, Qt::QueuedConnection);
        }
        if (idleTooLong)
            QMetaObject::invokeMethod(this, [this] { stopIfIdle(); }, Qt::QueuedConnection);
        return frames * bytesPerFrame;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // With the mixer locked.
    void mixIn(FfmpegVoiceState &voice, qint64 frames, int bytesPerFrame)
    {
        const int channels = m_core->format.channelCount();
        const qint64 taken = std::min(voice.queuedFrames(bytesPerFrame), frames);
        const auto *samples = reinterpret_cast<const qint16 *>(voice.queue.constData() + voice.readAt);
        for (qint64 i = 0; i < taken * channels; ++i)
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
        if (!voice.notified && voice.notify && voice.lowWater >= 0 && voice.queuedFrames(bytesPerFrame) < voice.lowWater) {
            voice.notified = true;
            voice.notify();
        }
    }

    void publish()
    {
        m_publishQueued = false;
        if (!m_sink)
            return;
        const qint64 heldBytes = std::max<qint64>(m_sink->bufferSize() - m_sink->bytesFree(), 0);
        QMutexLocker lock(&m_core->mutex);
        if (!m_core->active)
            return;
        const qint64 heard = m_core->mixedFrames - heldBytes / m_core->bytesPerFrame();
        m_core->heardMix = std::max(m_core->heardMix, heard);
        m_core->heardAtNs = nowNs();
        m_core->positioned = true;
        for (const auto &voice : m_core->voices) {
            while (voice->segments.size() > 1
                   && voice->segments.front().mixStart + voice->segments.front().length <= m_core->heardMix)
                voice->segments.pop_front();
        }
    }

    void stopIfIdle()
    {
        {
            QMutexLocker lock(&m_core->mutex);
            if (!m_core->active || std::any_of(m_core->voices.begin(), m_core->voices.end(),
                                               [](const auto &v) { return v->running; }))
                return;
            m_core->active = false;
        }
        // A fresh output for the next sound: Qt's PulseAudio output, once stopped, may not
        // pull again when restarted.
        dropSink();
    }

    void onStateChanged()
    {
        // The server went away or the card failed: every voice goes on without sound.
        if (m_sink && m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
            failAll();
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
            m_core->voices.erase(std::remove_if(m_core->voices.begin(), m_core->voices.end(),
                                                [](const auto &v) { return v->released; }),
                                 m_core->voices.end());
        }
        // A later sound tries a new output.
        dropSink();
    }

    void dropSink()
    {
        if (!m_sink)
            return;
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }

    FfmpegMixerCore *m_core;
    QAudioSink *m_sink = nullptr;
    std::vector<qint32> m_mix;
    bool m_publishQueued = false;
};

QMutex g_mixerMutex;
std::shared_ptr<FfmpegMixerCore> g_mixer;

// At the program's end the output is stopped and the mixer's thread joined. A thread held
// up in the sound system is left to the end of the process.
void stopMixer()
{
    std::shared_ptr<FfmpegMixerCore> core;
    {
        QMutexLocker lock(&g_mixerMutex);
        core = std::move(g_mixer);
    }
    if (!core || !core->thread)
        return;
    MixerOutput *output = nullptr;
    {
        QMutexLocker lock(&core->mutex);
        output = core->output;
        core->output = nullptr;
    }
    QMetaObject::invokeMethod(output, [output] { output->shutdown(); }, Qt::QueuedConnection);
    core->thread->quit();
    if (core->thread->wait(QDeadlineTimer(kExitWaitMs))) {
        delete output;
        delete core->thread;
        core->thread = nullptr;
    }
}

std::optional<QAudioFormat> mixFormatFor(const QAudioDevice &device)
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(2);
    for (int rate : {44100, 48000}) {
        format.setSampleRate(rate);
        if (device.isFormatSupported(format))
            return format;
    }
    const QAudioFormat preferred = device.preferredFormat();
    if (preferred.sampleFormat() == QAudioFormat::Int16 && preferred.channelCount() >= 1
        && preferred.channelCount() <= 2 && preferred.sampleRate() > 0)
        return preferred;
    return std::nullopt;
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
            const std::optional<QAudioFormat> format = mixFormatFor(device);
            if (!format)
                return nullptr;
            g_mixer = std::make_shared<FfmpegMixerCore>();
            g_mixer->format = *format;
            g_mixer->device = device;
            g_mixer->thread = new QThread;
            g_mixer->thread->setObjectName(QStringLiteral("media:mixer"));
            g_mixer->output = new MixerOutput(g_mixer.get());
            g_mixer->output->moveToThread(g_mixer->thread);
            g_mixer->thread->start();
            qAddPostRoutine(stopMixer);
        }
        core = g_mixer;
    }
    if (!device.isFormatSupported(core->format))
        return nullptr;
    auto state = std::make_shared<FfmpegVoiceState>();
    state->notify = std::move(notify);
    QMutexLocker lock(&core->mutex);
    if (device.id() != core->device.id()) {
        // The default output changed: the next start of the output goes to the new one.
        core->device = device;
        core->deviceChanged = true;
    }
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
    return m_core->format.sampleRate();
}

int FfmpegVoice::channels() const
{
    return m_core->format.channelCount();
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
    if (running && !m_core->active && !m_core->startQueued && m_core->output) {
        m_core->startQueued = true;
        MixerOutput *output = m_core->output;
        QMetaObject::invokeMethod(output, [output] { output->start(); }, Qt::QueuedConnection);
    }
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
