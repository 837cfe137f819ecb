#include "media/module/soundfeed.h"

#include "media/module/soundoutput.h"

namespace tuxelan {

SoundFeed::SoundFeed() = default;

SoundFeed::~SoundFeed()
{
    release(TailPolicy::Cut);
}

bool SoundFeed::attach(SoundOutput &output, std::function<void()> notify, int waitMs)
{
    m_voice = output.createVoice(std::move(notify), waitMs);
    return m_voice != nullptr;
}

bool SoundFeed::outputFailed() const
{
    return m_voice && m_voice->outputFailed();
}

void SoundFeed::rearm()
{
    if (m_voice)
        m_voice->rearm();
}

int SoundFeed::sampleRate() const
{
    return m_voice ? m_voice->sampleRate() : 0;
}

int SoundFeed::channels() const
{
    return m_voice ? m_voice->channels() : 0;
}

void SoundFeed::take(const QByteArray &samples)
{
    // Without a voice, sound is decoded only to learn where the medium really ends.
    if (m_voice && !samples.isEmpty())
        m_pending.append(samples);
}

void SoundFeed::start(PlaybackClock &clock, bool moreToCome, qint64 lowWaterFrames)
{
    if (!m_voice)
        return;
    m_voice->setLowWater(lowWaterFrames);
    if (m_state == State::Suspended) {
        clock = m_suspendedClock;
        m_voice->setRunning(true);
        m_state = State::Running;
        transfer(true, moreToCome);
        return;
    }
    if (m_state == State::Off)
        m_voice->clear();
    // The new sound starts after whatever the voice still has to play.
    clock.runSound(clock.positionUs(), m_voice->handedFrames() + m_voice->queuedFrames(), m_voice->stallFrames(),
                   m_voice->sampleRate());
    m_tailUntilFrame = -1;
    m_voice->append(m_pending);
    m_pending.clear();
    m_voice->setMoreToCome(moreToCome);
    m_voice->rearm();
    if (m_state == State::Running)
        return;
    m_voice->setRunning(true);
    m_state = State::Running;
}

void SoundFeed::suspend(const PlaybackClock &clock)
{
    if (m_state != State::Running)
        return;
    m_voice->setRunning(false);
    m_state = State::Suspended;
    m_suspendedClock = clock;
}

void SoundFeed::stop()
{
    if (m_voice) {
        m_voice->setRunning(false);
        m_voice->clear();
    }
    m_state = State::Off;
    m_tailUntilFrame = -1;
}

void SoundFeed::drop()
{
    m_voice.reset();
    m_state = State::Off;
    m_pending.clear();
    m_tailUntilFrame = -1;
}

void SoundFeed::transfer(bool playing, bool moreToCome)
{
    if (!m_voice)
        return;
    if (playing && m_state == State::Running && !m_pending.isEmpty()) {
        m_voice->append(m_pending);
        m_pending.clear();
    }
    m_voice->setMoreToCome(playing && moreToCome);
}

void SoundFeed::beginTail(const PlaybackClock &clock, qint64 untilUs)
{
    if (!running())
        return;
    m_tailUntilFrame = clock.streamFrameAt(untilUs, m_voice->stallFrames());
    m_voice->setMoreToCome(false);
    m_voice->setLowWater(-1);
}

bool SoundFeed::tailHeard() const
{
    return inTail() && m_voice->heardFrames() >= m_tailUntilFrame;
}

qint64 SoundFeed::tailRemainingFrames() const
{
    return inTail() ? std::max<qint64>(m_tailUntilFrame - m_voice->heardFrames(), 0) : 0;
}

void SoundFeed::release(TailPolicy tail)
{
    if (!m_voice)
        return;
    // A voice let go while running plays out what it has queued: that is the tail. Any
    // other sound stops here.
    if (!(tail == TailPolicy::PlayOut && inTail())) {
        m_voice->setRunning(false);
        m_voice->clear();
    }
    drop();
}

qint64 SoundFeed::heardFrames() const
{
    return m_voice ? m_voice->heardFrames() : 0;
}

qint64 SoundFeed::stallFrames() const
{
    return m_voice ? m_voice->stallFrames() : 0;
}

qint64 SoundFeed::handedFrames() const
{
    return m_voice ? m_voice->handedFrames() : 0;
}

qint64 SoundFeed::queuedFrames() const
{
    return m_voice ? m_voice->queuedFrames() : 0;
}

qint64 SoundFeed::lastRequestFrames() const
{
    return m_voice ? m_voice->lastRequestFrames() : 0;
}

} // namespace tuxelan
