#pragma once

#include "media/module/voiceposition.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tuxelan {

class SoundMixer;


// The sound output as an engine sees it: voices that it opens, feeds, pauses, drains and
// closes, mixed into one stream, and the position of each. What plays the stream (the
// sound server, or the null output that consumes it in real time when there is none) is
// the output's own business: a voice plays on, at the same position, whichever does.
//
// The voices' calls are safe from any thread. Each implementation consumes the mix
// (SoundMixer) its own way; the program's one output (SoundOutput) hands it from one
// to the other.
class AudioOutput {
public:
    using VoiceId = tuxelan::VoiceId;
    using Format = AudioFormat;

    virtual ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    static Format format();

    // A new voice, stopped and empty. `notify` is called on a thread of the output's,
    // never with a lock of the mixer held, and may only post: once after a turn of the
    // output leaves fewer queued than the low-water mark, and again only after rearm().
    VoiceId open(std::function<void()> notify);
    // Queues samples in format().
    void feed(VoiceId voice, const QByteArray &samples);
    // Drops what is queued.
    void clear(VoiceId voice);
    // In the mix or out of it (paused); stopping takes it out at once, and what the output
    // already holds of it (under a tenth of a second) still plays.
    void setRunning(VoiceId voice, bool running);
    // Whether more is to come after what is queued: when not, running dry is the end of
    // the sound (drained), not a stall.
    void setMoreToCome(VoiceId voice, bool more);
    // A negative mark asks for no notice.
    void setLowWater(VoiceId voice, qint64 frames);
    void rearm(VoiceId voice);
    // Lets the voice go: with `playOut` and running, what it has queued plays first.
    void close(VoiceId voice, bool playOut);
    VoicePosition position(VoiceId voice) const;

protected:
    explicit AudioOutput(std::shared_ptr<SoundMixer> mixer);
    SoundMixer &mixer() const { return *m_mixer; }
    const std::shared_ptr<SoundMixer> &sharedMixer() const { return m_mixer; }

private:
    std::shared_ptr<SoundMixer> m_mixer;
};

} // namespace tuxelan
