#include "platform/media/ffmpegbackend.h"

#include "platform/media/ffmpegplayer.h"

#include <QMediaDevices>

extern "C" {
#include <libavutil/log.h>
}

namespace tuxelan {

FfmpegBackend::FfmpegBackend()
{
    // A damaged medium fails silently; the libraries would otherwise write to stderr.
    av_log_set_level(AV_LOG_FATAL);
    // Qt's media devices (and the sound server connection behind them) are set up once,
    // here on the user-interface thread, not by whichever worker first needs them.
    QMediaDevices::defaultAudioOutput();
}

std::unique_ptr<MediaPlayer> FfmpegBackend::createPlayer(const QString &deviceName)
{
    return std::make_unique<FfmpegPlayer>(deviceName);
}

} // namespace tuxelan
