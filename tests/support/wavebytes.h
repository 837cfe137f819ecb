#pragma once

#include <QByteArray>

// WAV files written byte by byte, for the tests that need headers no encoder writes:
// odd chunks, sizes that lie, extensible formats, empty data.
namespace wavebytes {

QByteArray le16(int v);
QByteArray le32(quint32 v);

// A RIFF chunk: its id, size and body, padded to an even length.
QByteArray chunk(const char *id, const QByteArray &body);

// The body of a PCM fmt chunk.
QByteArray pcmFormat(int channels, int rate, int bits);

// A WAV: `format` is the fmt chunk's body, `data` the samples, `dataSize` what the data
// chunk's header claims.
QByteArray wave(const QByteArray &format, const QByteArray &data, quint32 dataSize);

} // namespace wavebytes
