#include "media/module/playbackenginefactory.h"

#include "media/module/playbackengine.h"
#include "media/module/soundoutput.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tuxelan {

PlaybackEngineFactory::PlaybackEngineFactory()
{
    // A damaged medium fails silently; the libraries would otherwise write to stderr.
    av_log_set_level(AV_LOG_FATAL);
    m_output = std::make_unique<SoundOutput>();
}

PlaybackEngineFactory::~PlaybackEngineFactory() = default;

std::unique_ptr<MediaEngine> PlaybackEngineFactory::createEngine(MediaEngineEvents &events,
                                                           std::shared_ptr<const std::atomic_bool> abort)
{
    return std::make_unique<PlaybackEngine>(events, *m_output, std::move(abort));
}

} // namespace tuxelan
