#include "media/module/nullaudiooutput.h"

#include "media/module/soundmixer.h"

#include <algorithm>

namespace tuxelan {

namespace {

// The most it renders in one go; a thread that was held up longer catches up in turns.
constexpr qint64 kChunkFrames = 2048;

} // namespace

NullAudioOutput::NullAudioOutput(std::shared_ptr<SoundMixer> mixer)
    : AudioOutput(std::move(mixer)), m_scratch(size_t(kChunkFrames * format().channels))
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
    while (rendered < due) {
        const qint64 frames = std::min(due - rendered, kChunkFrames);
        mixer().render(m_scratch.data(), frames);
        rendered += frames;
    }
    // Heard the moment it is consumed: the null output has no buffer.
    mixer().noteHeard(due, 0);
    return true;
}

void NullAudioOutput::end()
{
    mixer().noteHeard(mixer().heardFrame(), 0);
}

} // namespace tuxelan
