#include "media/module/playbackengines.h"

#include "media/module/playbackengine.h"
#include "media/module/soundoutput.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tuxelan {

PlaybackEngines::PlaybackEngines()
{
    // A damaged medium fails silently; the libraries would otherwise write to stderr.
    av_log_set_level(AV_LOG_FATAL);
    m_output = std::make_unique<SoundOutput>();
}

PlaybackEngines::~PlaybackEngines() = default;

std::unique_ptr<MediaEngine> PlaybackEngines::createEngine(MediaEngineEvents &events,
                                                           std::shared_ptr<const std::atomic_bool> abort)
{
    return std::make_unique<PlaybackEngine>(events, *m_output, std::move(abort));
}

} // namespace tuxelan
