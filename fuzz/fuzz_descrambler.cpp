// Scrambled pictures: key inference on any bytes, and the transform's two forms
// agreeing with each other and undoing themselves. (Whether a guessed key gives a
// picture is left to Qt's image decoder, which is slow under the sanitizers.)

#include "core/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const tuxelan::ScrambleKey key = size >= 2 ? (data[0] | (data[1] << 8)) : 0x5AA5;

    QByteArray fast = input, reference = input;
    tuxelan::applyScrambleMasks(fast, key);
    tuxelan::applyScrambleWordByWord(reference, key);
    if (fast != reference || fast.size() != input.size())
        __builtin_trap();
    tuxelan::applyScrambleMasks(fast, key);
    if (fast != input)
        __builtin_trap();

    const tuxelan::ScrambleKey inferred = tuxelan::inferScrambleKey(input, input.size());
    if (inferred & 0xFFFF0000u)
        __builtin_trap();
    return 0;
}
