/*
 * Reckons a position in the medium from where a run started and what has passed since, in wall
 * time or in frames heard. Starting or holding overwrites that start, so a caller that wants to go
 * on from the current position reads it first.
 */
#include "media/module/playbackclock.h"

#include <algorithm>

namespace tuxelan {

void PlaybackClock::hold(qint64 positionUs)
{
    m_mode = Mode::Held;
    m_fromUs = positionUs;
}

void PlaybackClock::runElapsed(qint64 fromUs)
{
    m_mode = Mode::Elapsed;
    m_fromUs = fromUs;
    m_elapsed.start();
}

void PlaybackClock::runSound(qint64 fromUs, qint64 startFrame, qint64 stallFrames, int sampleRate)
{
    m_mode = Mode::Sound;
    m_fromUs = fromUs;
    m_startFrame = startFrame;
    m_startStall = stallFrames;
    // At least 1, since framesToUs() divides by it.
    m_sampleRate = std::max(sampleRate, 1);
}

qint64 PlaybackClock::positionUs(const VoicePosition &voice) const
{
    switch (m_mode) {
    case Mode::Held:
        return m_fromUs;
    case Mode::Elapsed:
        return m_fromUs + m_elapsed.nsecsElapsed() / 1000;
    case Mode::Sound: {
        // Until the first frame of this play is heard (the output still plays what it had
        // before), the play stands at its start.
        const qint64 played = voice.heard - m_startFrame - (voice.stalled - m_startStall);
        return m_fromUs + framesToUs(std::max<qint64>(played, 0));
    }
    }
    return m_fromUs;
}

qint64 PlaybackClock::streamFrameAt(qint64 us, qint64 stallFrames) const
{
    // The inverse of positionUs(): at 44100 Hz, started from 0 at frame 1000 and stalled for 441
    // frames since, the medium reaches 1 s at frame 45541.
    return m_startFrame + (stallFrames - m_startStall) + (us - m_fromUs) * m_sampleRate / 1000000;
}

qint64 PlaybackClock::framesToUs(qint64 frames) const
{
    return frames * 1000000 / m_sampleRate;
}

} // namespace tuxelan
