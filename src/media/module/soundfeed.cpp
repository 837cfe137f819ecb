/*
 * Samples wait in m_pending until start() or transfer() feeds them to one voice of an AudioOutput,
 * while m_state tells whether that voice is off, running or suspended. attach() has to come first,
 * since without an output the other calls have no voice to act on. start() ties the caller's clock
 * to the voice's own frame count, and beginTail() asks that clock for the frame where the sound
 * ends.
 */
#include "media/module/soundfeed.h"

namespace tuxelan {

SoundFeed::SoundFeed() = default;

SoundFeed::~SoundFeed()
{
    release(TailPolicy::Cut);
}

void SoundFeed::attach(AudioOutput &output, std::function<void()> notify)
{
    release(TailPolicy::Cut);
    m_output = &output;
    m_voice = output.open(std::move(notify));
}

void SoundFeed::rearm()
{
    if (m_output)
        m_output->rearm(m_voice);
}

void SoundFeed::take(const QByteArray &samples)
{
    if (m_output && !samples.isEmpty())
        m_pending.append(samples);
}

void SoundFeed::start(PlaybackClock &clock, bool moreToCome, qint64 lowWaterFrames)
{
    if (!m_output)
        return;
    m_output->setLowWater(m_voice, lowWaterFrames);
    // The voice still holds its queue, so the clock saved with it replaces the caller's. m_state
    // must be Running before transfer(), which feeds nothing otherwise.
    if (m_state == State::Suspended) {
        clock = m_suspendedClock;
        m_output->setRunning(m_voice, true);
        m_state = State::Running;
        transfer(true, moreToCome);
        return;
    }
    if (m_state == State::Off)
        m_output->clear(m_voice);
    // The new sound starts after whatever the voice still has to play.
    const VoicePosition now = m_output->position(m_voice);
    // Read before the feed below, which raises queued: with 44100 frames handed and 4410 queued,
    // the new sound begins at voice frame 48510.
    clock.runSound(clock.positionUs(), now.handed + now.queued, now.stalled, AudioOutput::format().sampleRate);
    m_tailUntilFrame = -1;
    m_output->feed(m_voice, m_pending);
    m_pending.clear();
    m_output->setMoreToCome(m_voice, moreToCome);
    m_output->rearm(m_voice);
    if (m_state == State::Running)
        return;
    m_output->setRunning(m_voice, true);
    m_state = State::Running;
}

void SoundFeed::suspend(const PlaybackClock &clock)
{
    if (m_state != State::Running)
        return;
    m_output->setRunning(m_voice, false);
    m_state = State::Suspended;
    m_suspendedClock = clock;
}

void SoundFeed::stop()
{
    if (m_output) {
        m_output->setRunning(m_voice, false);
        m_output->clear(m_voice);
    }
    m_state = State::Off;
    m_tailUntilFrame = -1;
}

void SoundFeed::transfer(bool playing, bool moreToCome)
{
    if (!m_output)
        return;
    // While suspended, samples stay in m_pending until start() resumes the voice.
    if (playing && m_state == State::Running && !m_pending.isEmpty()) {
        m_output->feed(m_voice, m_pending);
        m_pending.clear();
    }
    m_output->setMoreToCome(m_voice, playing && moreToCome);
}

void SoundFeed::beginTail(const PlaybackClock &clock, qint64 untilUs)
{
    if (!running())
        return;
    m_tailUntilFrame = clock.streamFrameAt(untilUs, m_output->position(m_voice).stalled);
    // From here an empty queue no longer counts as a stall, and the negative low water turns the
    // notice off.
    m_output->setMoreToCome(m_voice, false);
    m_output->setLowWater(m_voice, -1);
}

qint64 SoundFeed::tailRemainingFrames(const VoicePosition &position) const
{
    // With the tail ending at frame 48510 and 48000 heard, 510 remain; past the end it stays 0.
    return inTail() ? std::max<qint64>(m_tailUntilFrame - position.heard, 0) : 0;
}

void SoundFeed::release(TailPolicy tail)
{
    if (!m_output)
        return;
    // A voice let go while running plays out what it has queued: that is the tail. Any
    // other sound stops here.
    m_output->close(m_voice, tail == TailPolicy::PlayOut && inTail());
    m_output = nullptr;
    m_voice = 0;
    m_state = State::Off;
    m_pending.clear();
    m_tailUntilFrame = -1;
}

VoicePosition SoundFeed::position() const
{
    return m_output ? m_output->position(m_voice) : VoicePosition{};
}

} // namespace tuxelan
