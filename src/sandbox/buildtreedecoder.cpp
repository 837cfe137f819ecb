// Linked into the tests and benchmarks only, never into the program: their binaries
// are not where the program's are, so the decoding process they start is named here,
// in the build tree, when they start.

#include "sandbox/decoderprocess.h"

namespace {

const bool kNamed = [] {
    tuxelan::DecoderProcess::setProgram(QStringLiteral(TUXELAN_DECODER_BUILD_PATH));
    return true;
}();

} // namespace
