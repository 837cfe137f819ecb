#pragma once

#include "media/mediaengine.h"

#include <memory>

namespace tuxelan {

class SoundOutput;

// The media module's back end: makes each device's PlaybackEngine, and owns the sound
// output they all play into. The output starts connecting to the sound server as soon
// as this is made, and is destroyed with it, after every engine (the host joins the
// workers that run them first).
class PlaybackEngineFactory : public MediaEngineFactory {
public:
    PlaybackEngineFactory();
    ~PlaybackEngineFactory() override;

    std::unique_ptr<MediaEngine> createEngine(MediaEngineEvents &events,
                                              std::shared_ptr<const std::atomic_bool> abort) override;

    SoundOutput &output() { return *m_output; }

private:
    std::unique_ptr<SoundOutput> m_output;
};

} // namespace tuxelan
