#pragma once

#include "media/mediaprobe.h"

namespace tuxelan {

// Decodes the start of a medium with the player's own decoder; see MediaProbeFunction.
void probeMedium(QIODevice *device, MediaType type, int pictures, qint64 audioUs, MediaProbe *out);

} // namespace tuxelan
