#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tuxelan {

// The disc's pictures are stored with their first 513 bytes XOR-ed by the bytes of
// a 32-bit key whose two high bytes are zero, applied as 512 overlapping word-wide
// XORs at byte offsets 0..511. The operation is its own inverse.
using ScrambleKey = quint32;

// Key used when none is configured and none can be inferred from the disc.
inline constexpr ScrambleKey kDefaultScrambleKey = 0x00005AA5;

// Bytes touched by the transform: offsets 0..514 can be read or written by the
// word-wide steps, but only 0..512 actually change.
inline constexpr int kScrambledSpan = 513;

// Applies the transform's net effect to `bytes` in place: offset 0 XOR k0,
// offsets 1..511 XOR (k0 ^ k1), offset 512 XOR k1. Shorter data changes only the
// bytes it has; its length never changes.
void applyScrambleMasks(QByteArray &bytes, ScrambleKey key);

// The same transform done the way the format was defined: for each 1-based
// position p = 1..512 read the little-endian word at p, XOR it with the key and
// write it back. Bytes past the end read as zero and are not written, so the
// length never changes. Kept as the reference the fast version is checked against.
void applyScrambleWordByWord(QByteArray &bytes, ScrambleKey key);

// Recovers the key from the start of a scrambled JPEG (FF D8 FF marker) or BMP
// ("BM" followed by the file's size). Returns 0 when the data is neither, and for
// data that is not scrambled at all (the inferred key would be zero).
ScrambleKey inferScrambleKey(const QByteArray &scrambled, qint64 fileSize);

} // namespace tuxelan
