#pragma once

#include "sandbox/decoderchannel.h"

namespace tuxelan::MediumServer {

// The decoding process's part in a medium's conversation on the channel (see
// DecoderChannel::MediumOp): opens the medium `request` names, then steps and rewinds it
// as the program asks, until the channel closes. The process ends then.
[[noreturn]] void serve(const DecoderChannel::Request &request);

} // namespace tuxelan::MediumServer
