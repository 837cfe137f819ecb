#include "media/module/nullaudiooutput.h"

#include "media/module/soundmixer.h"

#include <algorithm>

namespace tuxelan {

NullAudioOutput::NullAudioOutput(std::shared_ptr<SoundMixer> mixer)
    : AudioOutput(std::move(mixer))
{
}

NullAudioOutput::~NullAudioOutput() = default;

void NullAudioOutput::begin()
{
    m_since = std::chrono::steady_clock::now();
    m_fromFrame = mixer().heardFrame();
}

bool NullAudioOutput::pump()
{
    const auto now = std::chrono::steady_clock::now();
    const qint64 elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_since).count();
    const qint64 due = m_fromFrame + elapsedNs * format().sampleRate / 1'000'000'000;
    qint64 rendered = mixer().renderedFrames();
    if (due > rendered && !mixer().anyRunning()) {
        // Nothing to play: the mix stands still instead of filling with silence.
        mixer().noteHeard(rendered, 0);
        return false;
    }
    // Taken from the voices as a card would take them; nobody hears the sum.
    // Heard the moment it is consumed: the null output has no buffer.
    if (rendered < due)
        mixer().render(nullptr, due - rendered, due);
    else
        mixer().noteHeard(due, 0);
    return true;
}

void NullAudioOutput::end()
{
    mixer().noteHeard(mixer().heardFrame(), 0);
}

} // namespace tuxelan
