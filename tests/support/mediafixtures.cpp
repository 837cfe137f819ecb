/*
 * Makes the tone, the pictures and the files that the media tests play. writeClip() passes
 * frames(), a callback onto frame(), to the AVI writer, or writes a sound alone as WAV, and
 * returns the path with a length worked out from the same numbers. near() compares colours channel
 * by channel, which leaves room for what a lossy codec changes.
 */
#include "support/mediafixtures.h"

#include <QFile>
#include <QPainter>

#include <cmath>

namespace mediafixtures {

sampledisc::AudioTrack tone(double seconds, int sampleRate, sampledisc::AudioCodec codec)
{
    sampledisc::AudioTrack track;
    track.codec = codec;
    track.sampleRate = sampleRate;
    const int count = int(seconds * sampleRate);
    // A hundredth of a second, 220 samples at 22050 Hz; at least 1, because the envelope divides
    // by it.
    const int ramp = std::max(1, sampleRate / 100);
    track.samples.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        // The first and last samples are exactly 0 and sample 110 of a 220 ramp gets 0.5. A tone
        // shorter than two ramps never reaches full level.
        const double envelope = std::min({1.0, double(i) / ramp, double(count - 1 - i) / ramp});
        track.samples[size_t(i)] = qint16(12000 * envelope * std::sin(2 * M_PI * 440.0 * i / sampleRate));
    }
    return track;
}

QImage frame(QSize size, int index, int frameCount)
{
    QImage image(size, QImage::Format_RGB32);
    // Integer half: of 13 frames, 0 to 5 get the first colour and 6 to 12 the last. A single frame
    // gets the last colour.
    image.fill(index < frameCount / 2 ? kFirstColour : kLastColour);
    QPainter painter(&image);
    // Taking the height as the remainder leaves no gap from rounding: 50 rows give a band from row
    // 37, 13 rows high.
    painter.fillRect(0, size.height() * 3 / 4, size.width(), size.height() - size.height() * 3 / 4, kFloorColour);
    return image;
}

sampledisc::FrameSource frames(QSize size, int frameCount)
{
    return [size, frameCount](int index) { return frame(size, index, frameCount); };
}

std::optional<Clip> writeClip(const QString &path, std::optional<sampledisc::VideoCodec> video,
                              const std::optional<sampledisc::AudioTrack> &audio, QSize size, int fps,
                              int frameCount, QString *error)
{
    Clip clip;
    if (video) {
        clip.path = path + QStringLiteral(".avi");
        clip.type = tuxelan::MediaType::AviVideo;
        clip.video = true;
        // Rounded down to whole milliseconds: 13 frames at 25 per second last 520.
        clip.durationMs = qint64(frameCount) * 1000 / fps;
        if (!sampledisc::writeAvi(clip.path, *video, size, fps, frameCount, frames(size, frameCount), audio, error))
            return std::nullopt;
    } else {
        // Here `audio` must be set, as it is read without a check; the type keeps its WaveAudio
        // default.
        clip.path = path + QStringLiteral(".wav");
        clip.durationMs = qint64(audio->samples.size()) * 1000 / audio->sampleRate;
        if (!sampledisc::writeWav(clip.path, *audio, error))
            return std::nullopt;
    }
    return clip;
}

std::unique_ptr<QIODevice> openFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

bool near(QColor colour, QColor expected, int tolerance)
{
    return std::abs(colour.red() - expected.red()) <= tolerance
           && std::abs(colour.green() - expected.green()) <= tolerance
           && std::abs(colour.blue() - expected.blue()) <= tolerance;
}

} // namespace mediafixtures
