#pragma once

#include <QtGlobal>

namespace tuxelan {

// A voice of the sound output, as the engines and the mixer know it.
using VoiceId = int;

// The voices' format: signed 16-bit, interleaved, at this rate and with this many
// channels; the decoder converts every medium to it.
struct AudioFormat {
    int sampleRate;
    int channels;
    int bytesPerFrame() const { return channels * 2; }
};

// The one format of every voice: CD rate, stereo; the sound server converts it to
// the card's.
inline AudioFormat outputFormat()
{
    return {44100, 2};
}

// Where one voice stands, read at one moment under the mixer's one lock, in the voice's
// own frames: `handed` to the output (sound and the silence it gave while running),
// `heard` of those, `stalled` of those (silence given while more was to come, which
// delays what follows), `queued` and not yet handed, and about how many the output takes
// at its next turn.
struct VoicePosition {
    qint64 handed = 0;
    qint64 heard = 0;
    qint64 stalled = 0;
    qint64 queued = 0;
    qint64 nextTake = 0;
};

} // namespace tuxelan
