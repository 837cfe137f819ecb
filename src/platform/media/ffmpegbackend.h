#pragma once

#include "platform/media/mediaplayer.h"

namespace tuxelan {

// The program's media back end: every device plays through an FfmpegPlayer.
class FfmpegBackend : public MediaBackend {
public:
    FfmpegBackend();
    std::unique_ptr<MediaPlayer> createPlayer(const QString &deviceName) override;
};

} // namespace tuxelan
