#pragma once

#include <QString>

namespace sampledisc {

// Writes the disc in `directory` as an ISO 9660 image with Joliet and Rock Ridge
// names, through xorriso. The image appears under its name only when complete.
bool writeIsoImage(const QString &directory, const QString &image, QString *error);

} // namespace sampledisc
