#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Writes the small AVI and WAV files of the sample disc and of the tests, in the old
// codecs the course's clips use, with FFmpeg's encoders.
namespace sampledisc {

enum class VideoCodec { Cinepak, MsVideo1, Mjpeg, Raw };
enum class AudioCodec { PcmU8, PcmS16, ImaAdpcm, MsAdpcm };

struct AudioTrack {
    AudioCodec codec = AudioCodec::PcmS16;
    int sampleRate = 22050;
    std::vector<qint16> samples; // mono
};

using FrameSource = std::function<QImage(int frameIndex)>; // any format; converted as needed

// Writes an AVI file. Returns false and sets *error on failure.
bool writeAvi(const QString &path, VideoCodec codec, QSize size, int framesPerSecond, int frameCount,
              const FrameSource &frames, const std::optional<AudioTrack> &audio,
              QString *error = nullptr);

// Writes a mono WAV file.
bool writeWav(const QString &path, const AudioTrack &audio, QString *error = nullptr);

// Writes an AVI of 8-bit run-length coded frames (MS RLE), which FFmpeg cannot encode:
// the frames are reduced to a fixed 256-colour palette and coded here. No sound.
bool writeMsRleAvi(const QString &path, QSize size, int framesPerSecond, int frameCount,
                   const FrameSource &frames, QString *error = nullptr);

} // namespace sampledisc
