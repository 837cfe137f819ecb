#pragma once

#include "sandbox/decoderchannel.h"

#include <QByteArray>

namespace tuxelan::PictureStream {

// Decodes `bytes` as PictureFile::fromData() does, into a sealed memory file as
// DecoderChannel::pictureToMemoryFile() makes: its descriptor, described in `*reply`,
// or -1 when nothing was decoded. A colour JPEG that takes the file `output` has ready
// goes into it row by row as it is decoded, the file passed ahead on `channel` once
// the picture's size is known (DecoderChannel::kAhead); then the picture is in the
// file passed ahead, -1 is returned and `*reply` says that it was decoded.
int decode(const QByteArray &bytes, DecoderChannel::PictureOutput &output, int channel, DecoderChannel::Reply *reply);

} // namespace tuxelan::PictureStream
