#include "media/module/linkedmediabackend.h"

#include "media/module/playbackengines.h"
#include "media/module/soundoutput.h"

namespace tuxelan {

LinkedMediaBackend::LinkedMediaBackend()
    : MediaEngineHost([] {
          Loaded loaded;
          loaded.origin = QStringLiteral("linked in");
          loaded.create = [] { return std::make_unique<PlaybackEngines>(); };
          return loaded;
      })
{
    start();
    waitUntilLoaded();
}

} // namespace tuxelan

namespace tuxelan {

SoundOutput &LinkedMediaBackend::soundOutput()
{
    return static_cast<PlaybackEngines *>(engines())->output();
}

} // namespace tuxelan
