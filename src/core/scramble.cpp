#include "core/scramble.h"

#include <QtEndian>

namespace tuxelan {

namespace {

quint8 lowByte(ScrambleKey key) { return quint8(key & 0xFF); }
quint8 secondByte(ScrambleKey key) { return quint8((key >> 8) & 0xFF); }

} // namespace

void applyScrambleMasks(QByteArray &bytes, ScrambleKey key)
{
    const quint8 k0 = lowByte(key);
    const quint8 k1 = secondByte(key);
    const qsizetype n = bytes.size();
    char *data = bytes.data();
    if (n > 0)
        data[0] = char(quint8(data[0]) ^ k0);
    const quint8 middle = k0 ^ k1;
    const qsizetype middleEnd = qMin<qsizetype>(n, 512);
    for (qsizetype j = 1; j < middleEnd; ++j)
        data[j] = char(quint8(data[j]) ^ middle);
    if (n > 512)
        data[512] = char(quint8(data[512]) ^ k1);
}

void applyScrambleWordByWord(QByteArray &bytes, ScrambleKey key)
{
    const qsizetype n = bytes.size();
    for (qsizetype p = 1; p <= 512; ++p) {
        const qsizetype at = p - 1; // 0-based offset of the word's first byte
        quint8 word[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            if (at + i < n)
                word[i] = quint8(bytes[at + i]);
        const quint32 value = qFromLittleEndian<quint32>(word) ^ key;
        qToLittleEndian<quint32>(value, word);
        for (int i = 0; i < 4; ++i)
            if (at + i < n)
                bytes[at + i] = char(word[i]);
    }
}

ScrambleKey inferScrambleKey(const QByteArray &scrambled, qint64 fileSize)
{
    if (scrambled.size() < 6)
        return 0;
    auto at = [&](int i) { return quint8(scrambled[i]); };

    // JPEG: FF D8 FF, then a marker byte (C0..FE).
    {
        const quint8 k0 = at(0) ^ 0xFF;
        const quint8 k1 = at(1) ^ 0xD8 ^ k0;
        const quint8 mid = k0 ^ k1;
        const quint8 third = at(2) ^ mid;
        const quint8 marker = at(3) ^ mid;
        const ScrambleKey key = ScrambleKey(k0) | (ScrambleKey(k1) << 8);
        if (key != 0 && third == 0xFF && marker >= 0xC0 && marker != 0xFF)
            return key;
    }
    // BMP: "BM", then the file size as a little-endian 32-bit value.
    {
        const quint8 k0 = at(0) ^ 'B';
        const quint8 k1 = at(1) ^ 'M' ^ k0;
        const quint8 mid = k0 ^ k1;
        quint8 sizeBytes[4];
        for (int i = 0; i < 4; ++i)
            sizeBytes[i] = at(2 + i) ^ mid;
        const ScrambleKey key = ScrambleKey(k0) | (ScrambleKey(k1) << 8);
        if (key != 0 && fileSize > 0 && qFromLittleEndian<quint32>(sizeBytes) == quint64(fileSize))
            return key;
    }
    return 0;
}

} // namespace tuxelan
