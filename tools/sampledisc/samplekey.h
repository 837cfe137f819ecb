#pragma once

#include "core/scramble.h"

namespace sampledisc {

// The key the sample disc is scrambled with. It is deliberately not the program's
// built-in default, so that the sample disc shows whether the program infers the key
// from the disc instead of assuming it.
inline constexpr tuxelan::ScrambleKey kSampleScrambleKey = 0x00003C96;
static_assert(kSampleScrambleKey != tuxelan::kDefaultScrambleKey);
static_assert((kSampleScrambleKey & 0xFFFF0000u) == 0);

} // namespace sampledisc
