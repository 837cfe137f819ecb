#pragma once

#include "media/enginebackend.h"

namespace tuxelan {

class SoundOutput;

// The media back end with the playback engines linked in rather than loaded as a
// module: ready at once. For the tests and benchmarks that play real media.
class LinkedMediaBackend : public EngineBackend {
public:
    LinkedMediaBackend();
    ~LinkedMediaBackend() override;
    // The engines' sound output.
    SoundOutput &soundOutput();
};

} // namespace tuxelan
