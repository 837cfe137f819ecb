#pragma once

#include "media/mediaplayer.h"
#include "sampledisc/mediawriter.h"

#include <QColor>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

// Small media for the player's tests, written with the sample disc's media writer.
namespace mediafixtures {

// The colours of the test clips: the first half of the frames is kFirstColour, the second
// half kLastColour, each with a kFloorColour band along the bottom, so that a picture
// shown upside down or with red and blue swapped is told apart.
inline const QColor kFirstColour{220, 40, 40};
inline const QColor kLastColour{40, 60, 220};
inline const QColor kFloorColour{40, 200, 60};

// A mono tone of `seconds`, with a soft start and end.
sampledisc::AudioTrack tone(double seconds, int sampleRate = 22050,
                            sampledisc::AudioCodec codec = sampledisc::AudioCodec::PcmS16);

QImage frame(QSize size, int index, int frameCount);
sampledisc::FrameSource frames(QSize size, int frameCount);

// A clip or sound written for a test, and how long a play of it lasts.
struct Clip {
    QString path;
    tuxelan::MediaType type = tuxelan::MediaType::WaveAudio;
    qint64 durationMs = 0;
    bool video = false;
};

// Writes `path`.avi with `frameCount` frames of `frames()` at `fps` (and `audio` as its
// track) when `video` is given, else `path`.wav holding `audio`. Empty on failure,
// with `error` saying why.
std::optional<Clip> writeClip(const QString &path, std::optional<sampledisc::VideoCodec> video,
                              const std::optional<sampledisc::AudioTrack> &audio, QSize size, int fps,
                              int frameCount, QString *error);

// An opened, read-only file.
std::unique_ptr<QIODevice> openFile(const QString &path);

// Whether `colour` is within `tolerance` of `expected` in each channel.
bool near(QColor colour, QColor expected, int tolerance);

} // namespace mediafixtures
