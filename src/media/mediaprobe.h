#pragma once

#include "media/mediaplayer.h"

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace tuxelan {

// What decoding the start of one medium gave: the disc check's look at a clip or sound
// without playing it. The media module fills it (see MediaModule::loadProbe).
struct MediaProbe {
    bool opened = false;        // the container's header was read and a decoder opened
    bool declaresNothing = false; // its headers say it holds no samples and no pictures
    bool hasAudio = false;
    bool hasVideo = false;
    int pictures = 0;           // pictures decoded
    qint64 audioUs = 0;         // sound decoded
    int sampleRate = 0;
    int channels = 0;
    QByteArray audio;           // the sound decoded, signed 16-bit, interleaved

    // Whether the medium can be played: something decoded, or it holds nothing by its
    // own headers.
    bool playable() const { return opened && (pictures > 0 || audioUs > 0 || declaresNothing); }
};

// Decodes `device` (a WAV or an AVI, as `type` says) until `pictures` pictures and
// `audioUs` of sound are out, or the medium ends. The device is read from where it is.
using MediaProbeFunction = void (*)(QIODevice *device, MediaType type, int pictures, qint64 audioUs,
                                    MediaProbe *out);

} // namespace tuxelan
