#pragma once

#include "media/module/audiooutput.h"

#include <QElapsedTimer>
#include <QtGlobal>

namespace tuxelan {

// Where a play is, in microseconds of the medium. A medium with sound follows its voice's
// position in the sound output (the frames heard, less the stalls, counted from the
// frame at which the play started), whichever output plays it; a medium without sound
// follows wall time. Either way it stands still when held.
class PlaybackClock {
public:
    enum class Mode { Held, Elapsed, Sound };

    void hold(qint64 positionUs);
    void runElapsed(qint64 fromUs);
    // `startFrame` is the output stream frame that plays `fromUs`; `stallFrames` is the
    // feed's stall count at that moment (silence it had to insert later delays the medium).
    void runSound(qint64 fromUs, qint64 startFrame, qint64 stallFrames, int sampleRate);

    Mode mode() const { return m_mode; }
    // `voice` matters in Sound mode only.
    qint64 positionUs(const VoicePosition &voice = {}) const;
    // The output stream frame at which the medium reaches `us` (Sound mode).
    qint64 streamFrameAt(qint64 us, qint64 stallFrames) const;
    qint64 framesToUs(qint64 frames) const;

private:
    Mode m_mode = Mode::Held;
    qint64 m_fromUs = 0;
    QElapsedTimer m_elapsed;
    qint64 m_startFrame = 0;
    qint64 m_startStall = 0;
    int m_sampleRate = 1;
};

} // namespace tuxelan
