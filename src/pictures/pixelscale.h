#pragma once

#include <cmath>

namespace tuxelan {

// Whether a picture drawn `scale` device pixels per pixel is smoothed: not at a whole
// multiple of two or more (--scale integer), where every pixel becomes a block of
// exactly its colour and one-pixel lines stay crisp; at any other scale it is.
inline bool smoothAtScale(double scale)
{
    const double whole = std::round(scale);
    return !(whole >= 2 && std::abs(scale - whole) < 1e-6);
}

} // namespace tuxelan
