/*
 * Voices queue their samples here, and render() sums the running ones into one stream of mix
 * frames. For each voice mixIn() records segments that tie its own frames to mix frames;
 * noteHeard() moves the heard mark on, and position() uses the segments to turn that mark into a
 * voice frame. m_mutex guards the voices and counters. The notices run under m_noticeMutex alone,
 * so a notice may call feed() or position(), but not close() or render(), which lock m_noticeMutex
 * themselves.
 */
#include "media/module/soundmixer.h"

#include <algorithm>
#include <limits>

namespace tuxelan {

namespace {

const AudioFormat kFormat = outputFormat();

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

qint64 SoundMixer::Voice::queuedFrames() const
{
    // With 8820 bytes in the queue and readAt at 820, the remaining 8000 bytes are 2000 frames of
    // 4 bytes.
    return (queue.size() - readAt) / kFormat.bytesPerFrame();
}

SoundMixer::SoundMixer()
{
    // However many voices a screen plays at once, noting them due allocates nothing.
    m_due.reserve(32);
}

SoundMixer::~SoundMixer() = default;

// The caller holds m_mutex for as long as it uses the result. A released voice is not found, so
// one that is playing out can no longer be changed or read by its id.
SoundMixer::Voice *SoundMixer::find(VoiceId id) const
{
    for (const auto &voice : m_voices) {
        if (voice->id == id && !voice->released)
            return voice.get();
    }
    return nullptr;
}

VoiceId SoundMixer::open(std::function<void()> notify)
{
    auto voice = std::make_shared<Voice>();
    voice->notify = std::move(notify);
    std::lock_guard lock(m_mutex);
    // Ids count up from 1, which leaves SoundFeed's 0 to mean no voice.
    voice->id = m_nextId++;
    m_voices.push_back(voice);
    return voice->id;
}

void SoundMixer::feed(VoiceId id, const QByteArray &samples)
{
    if (samples.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    Voice *voice = find(id);
    if (!voice)
        return;
    // Keep the queue from growing at its front: what was handed out is gone for good.
    if (voice->readAt > 0 && voice->readAt >= voice->queue.size() / 2) {
        // Waiting until half is read spares a cut at each feed: of 1000 bytes, 400 read leaves the
        // queue alone, 500 read drops those 500.
        voice->queue.remove(0, voice->readAt);
        voice->readAt = 0;
    }
    voice->queue.append(samples);
}

void SoundMixer::clear(VoiceId id)
{
    std::lock_guard lock(m_mutex);
    if (Voice *voice = find(id)) {
        // Only sound not yet handed out goes. The handed count and the segments stay, so
        // position() still follows what is already in the mix.
        voice->queue.clear();
        voice->readAt = 0;
    }
}

void SoundMixer::setRunning(VoiceId id, bool running)
{
    {
        std::lock_guard lock(m_mutex);
        Voice *voice = find(id);
        if (!voice)
            return;
        voice->running = running;
    }
    if (running)
        m_work.notify_all();
}

void SoundMixer::setMoreToCome(VoiceId id, bool more)
{
    std::lock_guard lock(m_mutex);
    if (Voice *voice = find(id))
        voice->moreToCome = more;
}

void SoundMixer::setLowWater(VoiceId id, qint64 frames)
{
    std::lock_guard lock(m_mutex);
    if (Voice *voice = find(id))
        voice->lowWater = frames;
}

void SoundMixer::rearm(VoiceId id)
{
    std::lock_guard lock(m_mutex);
    if (Voice *voice = find(id))
        voice->notified = false;
}

void SoundMixer::close(VoiceId id, bool playOut)
{
    // Keeps the voice alive past the erase, so that its notify can be dropped at the end. m_mutex
    // is let go before m_noticeMutex is taken, because render() nests them the other way round and
    // the two could deadlock.
    std::shared_ptr<Voice> closing;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_voices.begin(), m_voices.end(),
                                     [id](const auto &v) { return v->id == id && !v->released; });
        if (it == m_voices.end())
            return;
        closing = *it;
        closing->released = true;
        // A released voice stays in the mix only to play out what it has queued.
        if (!playOut || !closing->running || closing->queuedFrames() == 0)
            m_voices.erase(it);
    }
    // After this, no notice of it is called.
    std::lock_guard notices(m_noticeMutex);
    closing->notify = nullptr;
}

qint64 SoundMixer::heardNow() const
{
    // With m_reckonMs at 50, a note 30 ms old adds 1323 frames at 44100 Hz; from 50 ms on it stays
    // at 2205. A limit of 0 holds the mark still until the next note.
    const qint64 reckonNs = std::clamp<qint64>(nowNs() - m_heardAtNs, 0, qint64(m_reckonMs) * 1'000'000);
    return std::min(m_heardMix + reckonNs * kFormat.sampleRate / 1'000'000'000, m_rendered);
}

VoicePosition SoundMixer::position(VoiceId id) const
{
    std::lock_guard lock(m_mutex);
    const Voice *voice = find(id);
    if (!voice)
        return {};
    VoicePosition p;
    p.handed = voice->handed;
    p.stalled = voice->stall;
    p.queued = voice->queuedFrames();
    p.nextTake = m_lastTake;
    // Stands when the heard mark is past the last segment: everything handed has been heard.
    p.heard = voice->handed;
    const qint64 heardMix = heardNow();
    for (const Segment &segment : voice->segments) {
        // For a segment with mixStart 1000, voiceStart 200 and length 441, mix frame 1100 is voice
        // frame 300. Mix frame 900 gives 200, as the segment has not begun to be heard.
        if (heardMix < segment.mixStart + segment.length) {
            p.heard = segment.voiceStart + std::max<qint64>(heardMix - segment.mixStart, 0);
            break;
        }
    }
    return p;
}

bool SoundMixer::mixIn(Voice &voice, qint64 frames, bool sum)
{
    // When the queue is short, the rest of the frames get nothing added to m_sum, which is silence
    // from this voice.
    const qint64 taken = std::min(voice.queuedFrames(), frames);
    const auto *samples = reinterpret_cast<const qint16 *>(voice.queue.constData() + voice.readAt);
    for (qint64 i = 0; sum && i < taken * kFormat.channels; ++i)
        m_sum[size_t(i)] += samples[i];
    voice.readAt += taken * kFormat.bytesPerFrame();
    if (voice.readAt == voice.queue.size()) {
        voice.queue.clear();
        voice.readAt = 0;
    }
    // With 300 frames queued and 352 asked for, the stall grows by 52 if more was to come; after
    // the end of a sound the same silence is not counted.
    if (taken < frames && voice.moreToCome)
        voice.stall += frames - taken;
    // A voice taken in every render lengthens its last segment. One that sat out a render has a
    // gap in the mix and needs a new segment.
    if (!voice.segments.empty() && voice.segments.back().mixStart + voice.segments.back().length == m_rendered
        && voice.segments.back().voiceStart + voice.segments.back().length == voice.handed)
        voice.segments.back().length += frames;
    else
        voice.segments.push_back({m_rendered, voice.handed, frames});
    voice.handed += frames;
    // The notice comes once, when the queue falls below lowWater, and not again until rearm()
    // clears the flag.
    if (voice.notified || voice.lowWater < 0 || voice.queuedFrames() >= voice.lowWater)
        return false;
    voice.notified = true;
    return true;
}

void SoundMixer::dropReleased()
{
    std::erase_if(m_voices, [](const auto &v) { return v->released && (!v->running || v->queuedFrames() == 0); });
}

void SoundMixer::render(qint16 *out, qint64 frames, qint64 heardUpTo)
{
    if (frames <= 0)
        return;
    const size_t samples = size_t(frames * kFormat.channels);
    // Held to the end, since m_sum and m_due are still used after m_mutex is let go, and so that
    // close() waits for notices in progress.
    std::unique_lock lock(m_noticeMutex);
    {
        std::lock_guard mix(m_mutex);
        if (out)
            m_sum.assign(samples, 0);
        for (const auto &voice : m_voices) {
            if (!voice->running)
                continue;
            if (mixIn(*voice, frames, out != nullptr))
                m_due.push_back(voice);
        }
        // m_due shares ownership of its voices, so one erased here can still be looked at below.
        dropReleased();
        m_rendered += frames;
        m_lastTake = frames;
        // An output without a buffer hears what it takes at once: in the same step, so
        // that no position is read between the two.
        if (heardUpTo >= 0)
            noteHeardLocked(heardUpTo, 0, -1);
    }
    // Clamped only after all voices are summed in 32 bits: two samples of 30000 make 60000 and
    // come out as 32767.
    for (size_t i = 0; out && i < samples; ++i)
        out[i] = qint16(std::clamp<qint32>(m_sum[i], std::numeric_limits<qint16>::min(),
                                           std::numeric_limits<qint16>::max()));
    // The notices, with the mixer's lock let go: a voice closed meanwhile has no call.
    for (const auto &voice : m_due) {
        if (voice->notify)
            voice->notify();
    }
    m_due.clear();
}

void SoundMixer::noteHeard(qint64 mixFrame, int reckonMs, qint64 atNs)
{
    std::lock_guard lock(m_mutex);
    noteHeardLocked(mixFrame, reckonMs, atNs);
}

void SoundMixer::noteHeardLocked(qint64 mixFrame, int reckonMs, qint64 atNs)
{
    // The mark never moves back, nor past what was rendered.
    m_heardMix = std::clamp(mixFrame, m_heardMix, m_rendered);
    m_heardAtNs = atNs < 0 ? nowNs() : atNs;
    m_reckonMs = reckonMs;
    for (const auto &voice : m_voices) {
        // The last segment is kept even when heard, so that mixIn() can go on lengthening it.
        while (voice->segments.size() > 1
               && voice->segments.front().mixStart + voice->segments.front().length <= m_heardMix)
            voice->segments.pop_front();
    }
}

qint64 SoundMixer::renderedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_rendered;
}

qint64 SoundMixer::heardFrame() const
{
    std::lock_guard lock(m_mutex);
    return heardNow();
}

bool SoundMixer::anyRunning() const
{
    std::lock_guard lock(m_mutex);
    // Released voices still playing out count too, which keeps the output turning until their
    // queues are empty.
    return std::any_of(m_voices.begin(), m_voices.end(), [](const auto &v) { return v->running; });
}

void SoundMixer::waitForWork(std::chrono::steady_clock::time_point until) const
{
    std::unique_lock lock(m_mutex);
    m_work.wait_until(lock, until, [this] {
        return m_woken || std::any_of(m_voices.begin(), m_voices.end(), [](const auto &v) { return v->running; });
    });
    // A wake() that comes before the wait is remembered in m_woken and ends that wait at once; it
    // is used up here.
    m_woken = false;
}

void SoundMixer::wake() const
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_work.notify_all();
}

} // namespace tuxelan
