#pragma once

// The media back end of the benchmarks that measure the program's own memory or CPU
// time: the media module the program loads, from the build tree (a benchmark linked as
// the program is, see CMakeLists.txt), loaded at once.

#include "media/enginebackend.h"
#include "media/mediamodule.h"

#include <cstdio>
#include <memory>

namespace bench {

// Null, after saying why, when the module does not load.
inline std::unique_ptr<tuxelan::EngineBackend> loadProgramsMediaModule()
{
    using tuxelan::EngineBackend;
    auto media = std::make_unique<EngineBackend>(
        [] { return tuxelan::MediaModule::load({QStringLiteral(TUXELAN_MEDIA_MODULE_PATH)}); });
    media->start();
    if (media->waitUntilLoaded() != EngineBackend::State::Ready) {
        std::printf("the media module %s did not load\n", TUXELAN_MEDIA_MODULE_PATH);
        return nullptr;
    }
    return media;
}

} // namespace bench
