#pragma once

#include "media/mediaprobe.h"

namespace tuxelan {

// Decodes the start of a medium as the player does, in the decoding process; see
// MediaProbeFunction.
void probeMedium(QIODevice *device, MediaType type, int pictures, qint64 audioUs, MediaProbe *out);

} // namespace tuxelan
