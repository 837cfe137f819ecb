#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

namespace tuxelan::testing {

// An X window dump (xwd) of a 24- or 32-bit TrueColor screen, as an image; null when
// it is of another kind.
QImage readWindowDump(const QByteArray &dump);

// The share of the pixels of `area` that are not near black.
double litShare(const QImage &image, const QRect &area);

} // namespace tuxelan::testing
