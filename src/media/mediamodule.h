#pragma once

#include "media/enginebackend.h"
#include "media/mediaprobe.h"

#include <QString>
#include <QStringList>

namespace tuxelan {

class MediaEngineFactory;

// The media module: the playback engines (FFmpeg's decoders, the sound output on
// libpulse) built as a shared object (tuxelan-media.so) that the program loads once
// its first screen is up. The module exports kEntryPoint, that makes its engine
// factory, and kProbeEntryPoint; it uses the program's own classes from the binary that loads it.
namespace MediaModule {

inline constexpr char kEntryPoint[] = "tuxelan_create_media_engines";
using EntryPoint = MediaEngineFactory *(*)();
// The second entry point decodes the start of a medium without playing it (the disc check).
inline constexpr char kProbeEntryPoint[] = "tuxelan_probe_media";

// The places the module of a binary in `programDirectory` is looked for, in order:
// where it is installed, relative to the binary's directory, then beside the binary
// (the build tree). Nothing else: neither the working directory nor the environment
// chooses the code the program runs.
QStringList candidates(const QString &programDirectory);

// Loads the first of `candidates` that exists, from any thread. A file that exists
// but cannot be loaded, or that lacks the entry point, ends the search: the error
// then gives the loader's own message.
EngineBackend::Loaded load(const QStringList &candidates);

struct LoadedProbe {
    MediaProbeFunction probe = nullptr; // null when the load failed
    QString origin;
    QString error;
};
// Loads the module as load() does and gives its probe.
LoadedProbe loadProbe(const QStringList &candidates);

} // namespace MediaModule

} // namespace tuxelan
