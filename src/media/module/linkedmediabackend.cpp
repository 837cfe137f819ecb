/*
 * Gives the base class a loader that makes the engine factory in this process, and has the
 * constructor wait until loading is done.
 */
#include "media/module/linkedmediabackend.h"

#include "media/module/playbackenginefactory.h"
#include "media/module/soundoutput.h"

namespace tuxelan {

LinkedMediaBackend::LinkedMediaBackend()
    : EngineBackend([] {
          Loaded loaded;
          loaded.origin = QStringLiteral("linked in");
          loaded.create = [] { return std::make_unique<PlaybackEngineFactory>(); };
          return loaded;
      })
{
    start();
    waitUntilLoaded();
}

LinkedMediaBackend::~LinkedMediaBackend()
{
    shutDown();
}

} // namespace tuxelan

namespace tuxelan {

SoundOutput &LinkedMediaBackend::soundOutput()
{
    // The cast holds because the loader above creates no other kind of factory.
    return static_cast<PlaybackEngineFactory *>(engines())->output();
}

} // namespace tuxelan
