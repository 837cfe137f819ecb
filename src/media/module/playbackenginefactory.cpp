/*
 * Makes one sound output up front and lends it by reference to each engine created.
 */
#include "media/module/playbackenginefactory.h"

#include "media/module/playbackengine.h"
#include "media/module/soundoutput.h"

namespace tuxelan {

PlaybackEngineFactory::PlaybackEngineFactory()
{
    m_output = std::make_unique<SoundOutput>();
}

// Defaulted here, where SoundOutput is a complete type, which the unique_ptr needs to delete it.
PlaybackEngineFactory::~PlaybackEngineFactory() = default;

std::unique_ptr<MediaEngine> PlaybackEngineFactory::createEngine(MediaEngineEvents &events,
                                                           std::shared_ptr<const std::atomic_bool> abort)
{
    return std::make_unique<PlaybackEngine>(events, *m_output, std::move(abort));
}

} // namespace tuxelan
