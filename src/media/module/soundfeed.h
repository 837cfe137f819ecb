#pragma once

#include "media/mediaplayer.h"
#include "media/module/audiooutput.h"
#include "media/module/playbackclock.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace tuxelan {

// Feeds one medium's sound to its voice in the sound output, and keeps the play's
// clock on what has been heard: starts, suspends and stops the voice, hands over what
// the decoder made, and after the end lets the last of the sound be heard (the tail).
// Used on the device's worker thread only. A medium without sound has no voice, and
// every call does nothing.
class SoundFeed {
public:
    SoundFeed();
    ~SoundFeed();
    SoundFeed(const SoundFeed &) = delete;
    SoundFeed &operator=(const SoundFeed &) = delete;

    // Opens the medium's voice in `output`; see AudioOutput::open for `notify`.
    void attach(AudioOutput &output, std::function<void()> notify);
    bool hasVoice() const { return m_output != nullptr; }
    // The voice is in the mix (not stopped, not suspended).
    bool running() const { return m_state == State::Running; }
    void rearm();

    // Decoded sound, kept until the play hands it to the voice.
    void take(const QByteArray &samples);
    bool hasPending() const { return !m_pending.isEmpty(); }
    void dropPending() { m_pending.clear(); }

    // Starts the sound of a play at `clock`'s position, after whatever the voice still
    // plays (so that a loop joins on), and sets the clock to follow it; a suspended
    // voice resumes where it was, with the clock it had.
    void start(PlaybackClock &clock, bool moreToCome, qint64 lowWaterFrames);
    // Keeps what the voice has queued, and the clock with it, for start().
    void suspend(const PlaybackClock &clock);
    // Out of the mix at once, dropping what is queued.
    void stop();
    // Hands over the pending sound while running.
    void transfer(bool playing, bool moreToCome);

    // The end of the medium has been handed over: the voice goes on until the clock's
    // frame for `untilUs` is heard, and asks for nothing more.
    void beginTail(const PlaybackClock &clock, qint64 untilUs);
    bool inTail() const { return running() && m_tailUntilFrame >= 0; }
    // Frames of the tail still to be heard at `position`.
    qint64 tailRemainingFrames(const VoicePosition &position) const;

    // Lets the voice go: what it still has to play is heard when `tail` says so and the
    // play has reached its end; otherwise it stops at once.
    void release(TailPolicy tail);

    // The voice's position, read at one moment (all zero without a voice).
    VoicePosition position() const;

private:
    enum class State { Off, Running, Suspended };

    AudioOutput *m_output = nullptr;
    AudioOutput::VoiceId m_voice = 0;
    State m_state = State::Off;
    QByteArray m_pending;
    PlaybackClock m_suspendedClock;
    qint64 m_tailUntilFrame = -1;
};

} // namespace tuxelan
