#pragma once

#include "sandbox/decoderchannel.h"

namespace tuxelan::MediumServer {

// The decoding process's part in a medium's conversation on the channel (see
// DecoderChannel::MediumOp): opens the medium `request` names, then steps and rewinds it
// as the program asks, until the program closes the medium (MediumOp::Close) or a
// medium that did not open is told; the process ends when the channel closes. `slotControl`
// is the frame slots' control page the program passed with the request (-1: none), and
// is closed here.
void serve(const DecoderChannel::Request &request, int slotControl);

} // namespace tuxelan::MediumServer
