#pragma once

#include "media/module/audiooutput.h"

#include <chrono>

namespace tuxelan {

// The output of a machine without a sound server: it consumes the mix in real time by
// the steady clock and plays it nowhere, so that every voice runs, is heard (by nobody)
// and ends exactly as on a sound card. Driven by the program's output (SoundOutput) on
// its thread: begin(), then pump() every few milliseconds, then end().
class NullAudioOutput : public AudioOutput {
public:
    explicit NullAudioOutput(std::shared_ptr<SoundMixer> mixer);
    ~NullAudioOutput() override;

    // Starts consuming at the mix frame being heard now: what another output was given
    // and had not played yet is consumed first, in its time.
    void begin();
    // Consumes what is due by the clock. False once nothing is left to consume and no
    // voice runs: the output then stands idle until the next begin().
    bool pump();
    void end();

private:
    std::chrono::steady_clock::time_point m_since;
    qint64 m_fromFrame = 0;
};

} // namespace tuxelan
