// The entry points of the media module (tuxelan-media.so), which the program looks up
// once it has loaded the module; see mediamodule.h.

#include "media/module/mediumprobe.h"
#include "media/module/playbackenginefactory.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT tuxelan::MediaEngineFactory *tuxelan_create_media_engines()
{
    return new tuxelan::PlaybackEngineFactory;
}

extern "C" Q_DECL_EXPORT void tuxelan_probe_media(QIODevice *device, tuxelan::MediaType type, int pictures,
                                                  qint64 audioUs, tuxelan::MediaProbe *out)
{
    tuxelan::probeMedium(device, type, pictures, audioUs, out);
}
