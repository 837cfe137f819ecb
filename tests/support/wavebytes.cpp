/*
 * Builds WAV files in memory from little-endian numbers and tagged chunks.
 */
#include "support/wavebytes.h"

#include <QtEndian>

namespace wavebytes {

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray out = QByteArray(id, 4) + le32(quint32(body.size())) + body;
    // An odd body gets a pad byte that its size field leaves out: 3 bytes make a chunk of 12 with
    // size 3.
    if (body.size() % 2)
        out.append('\0');
    return out;
}

QByteArray pcmFormat(int channels, int rate, int bits)
{
    // Stereo at 16 bits gives 4 bytes a frame, so 44100 Hz makes 176400 bytes a second.
    const int block = channels * bits / 8;
    return le16(1) + le16(channels) + le32(quint32(rate)) + le32(quint32(rate) * quint32(block)) + le16(block) + le16(bits);
}

QByteArray wave(const QByteArray &format, const QByteArray &data, quint32 dataSize)
{
    // The data size is written as passed, whatever the length of `data`.
    const QByteArray body = QByteArray("WAVE") + chunk("fmt ", format) + QByteArray("data", 4) + le32(dataSize) + data;
    return QByteArray("RIFF", 4) + le32(quint32(body.size())) + body;
}

} // namespace wavebytes
