#pragma once

#include <QSize>
#include <QString>

#include <optional>

// Writes AVI and WAV files in any codec FFmpeg's libraries can encode, chosen by the
// encoder's name, for the tests that play one file of each codec family the program
// supports. Pictures are those of mediafixtures::frame(); the sound is a 440 Hz tone.
namespace mediafixtures {

struct VideoEncoding {
    QString encoder;      // "cinepak", "msmpeg4", "libx264", ...
    QString pixelFormat;  // empty: the encoder's first, other than a palette
    QString fourcc;       // empty: the container's usual tag for the codec
    QSize size{176, 144};
    int framesPerSecond = 25;
    int frameCount = 13;
};

struct AudioEncoding {
    QString encoder;      // "pcm_s16le", "adpcm_yamaha", "libgsm_ms", ...
    int sampleRate = 22050;
    int channels = 1;
    qint64 bitRate = 0;   // 0: the encoder's default
    double seconds = 0.5;
};

inline constexpr double kToneHz = 440.0;
inline constexpr double kToneLevel = 0.4; // of full scale

// `container` is "avi" or "wav". Returns false and says why in *error.
bool encodeMedium(const QString &path, const char *container, const std::optional<VideoEncoding> &video,
                  const std::optional<AudioEncoding> &audio, QString *error);

// The frequency of the tone in interleaved signed 16-bit samples (first channel), from
// the zero crossings between its first and last clear ones; 0 when there is no tone.
double toneFrequency(const QByteArray &samples, int channels, int sampleRate);

} // namespace mediafixtures
