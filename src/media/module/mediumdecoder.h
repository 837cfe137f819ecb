#pragma once

#include "media/mediaplayer.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <vector>

class QIODevice;

namespace tuxelan {

// Decodes one WAV or AVI medium: sound comes out as interleaved signed 16-bit samples
// (mono or stereo, at the medium's rate unless told otherwise), pictures as RGB32
// QImages. Times are in microseconds from the start of the medium. Not thread-safe: one
// thread (the player's worker) uses it.
//
// The program's decoder is SandboxedDecoder, which has the medium decoded in the
// decoding process; FfmpegDecoder is what decodes it there.
class MediumDecoder {
public:
    // The largest side of a picture of a medium.
    static constexpr int kMaxSide = 8192;

    struct VideoFrame {
        qint64 timeUs = 0;
        QImage image;
    };
    // What one decoding step produced.
    struct Output {
        QByteArray audio;
        std::vector<VideoFrame> frames;
    };

    virtual ~MediumDecoder() = default;

    // Reads the container's header and opens the decoders. `device` must stay open and
    // alive as long as this decoder.
    virtual bool open(QIODevice *device, MediaType type) = 0;
    // Sound comes out at this rate and with this many channels (1 or 2) instead of the
    // medium's own. Before the first step.
    virtual void setAudioOutput(int sampleRate, int channels) = 0;
    // Goes back to the start of the medium.
    virtual bool rewind() = 0;
    // Reads and decodes one packet, appending what it gave to `out`. At the end of the
    // medium (or at the first unreadable byte of a truncated one) the decoders are
    // drained and atEnd() becomes true.
    virtual void step(Output &out) = 0;

    virtual bool atEnd() const = 0;
    // The medium's headers say it holds nothing (a WAV with an empty data chunk, an AVI
    // of streams of length 0): nothing decoding from it is then no fault, it plays nothing.
    virtual bool declaresNothing() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    virtual int sampleRate() const = 0;
    virtual int channelCount() const = 0;
    int bytesPerFrame() const { return channelCount() * 2; }
    // The end of what has been decoded so far: the whole medium once atEnd().
    virtual qint64 audioEndUs() const = 0;
    virtual qint64 videoEndUs() const = 0;
    qint64 endUs() const { return std::max(audioEndUs(), videoEndUs()); }
};

} // namespace tuxelan
