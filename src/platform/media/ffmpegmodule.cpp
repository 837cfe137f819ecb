// The entry point of the media module (tuxelan-media.so), which the program looks up
// once it has loaded the module; see mediamodule.h.

#include "platform/media/ffmpegbackend.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT tuxelan::MediaBackend *tuxelan_create_media_backend()
{
    // Called on the user-interface thread, as FfmpegBackend requires.
    return new tuxelan::FfmpegBackend;
}
