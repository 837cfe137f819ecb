/*
 * Turns one list entry into one file. The write method finds the host path and branches on the
 * kind: a cursor has fixed bytes, pictures and buttons are drawn, encoded in memory and stored,
 * while clips and sounds go to the media writers, which take the path themselves. The helpers
 * report a bare reason, and write adds the entry's path and list line to it. Nothing is kept
 * between calls: colours follow from the index and seeds from the path, so the order in which
 * entries are written does not affect their content.
 */
#include "sampledisc/entrywriter.h"

#include "sampledisc/buttonpainter.h"
#include "sampledisc/clippainter.h"
#include "sampledisc/cursorwriter.h"
#include "sampledisc/mediawriter.h"
#include "sampledisc/picturepainter.h"
#include "sampledisc/soundsynth.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cstring>

namespace sampledisc {

namespace {

// MsRle shares the Mjpeg result only to complete the switch; writeClip sends those clips to their
// own writer before it asks for this mapping.
VideoCodec videoCodecOf(ClipCodec codec)
{
    switch (codec) {
    case ClipCodec::Cinepak: return VideoCodec::Cinepak;
    case ClipCodec::MsVideo1: return VideoCodec::MsVideo1;
    case ClipCodec::Raw: return VideoCodec::Raw;
    case ClipCodec::Mjpeg:
    case ClipCodec::MsRle: break;
    }
    return VideoCodec::Mjpeg;
}

AudioCodec audioCodecOf(SoundCodec codec)
{
    switch (codec) {
    case SoundCodec::PcmU8: return AudioCodec::PcmU8;
    case SoundCodec::PcmS16: return AudioCodec::PcmS16;
    case SoundCodec::ImaAdpcm: return AudioCodec::ImaAdpcm;
    case SoundCodec::MsAdpcm: return AudioCodec::MsAdpcm;
    }
    return AudioCodec::PcmS16;
}

QString formatName(PictureFormat format)
{
    return format == PictureFormat::Bmp ? QStringLiteral("BMP") : QStringLiteral("JPEG");
}

// A seed that depends on the file only, so that every run writes the same disc
// (qHash mixes in a per-process seed even when given one).
quint32 seedOf(const FileEntry &entry)
{
    quint32 hash = 2166136261u; // FNV-1a
    // Each step takes a whole 16-bit code unit rather than a byte. The unsigned product wraps at
    // 32 bits, which the hash relies on. Changing the spelling of programPath, even in case only,
    // changes the seed and with it the generated sound.
    for (const QChar c : entry.programPath) {
        hash = (hash ^ c.unicode()) * 16777619u;
    }
    return hash;
}

} // namespace

EntryWriter::EntryWriter(const QString &root, tuxelan::ScrambleKey key)
    : m_root(root), m_key(key)
{
}

QString EntryWriter::hostPath(const QString &root, const QString &discPath)
{
    QString path = discPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return root + QLatin1Char('/') + path;
}

QSize EntryWriter::clipFrameSize(const FileEntry &entry)
{
    // Halving comes before rounding up, so the result still fits the encoders: 640x480 becomes
    // 320x240, while 402x302 becomes 201x151 and then 204x152. A box exactly 400 wide is not
    // halved.
    QSize size = entry.size;
    if (size.width() > 400)
        size /= 2;
    // Every encoder here wants sides that are multiples of 4.
    return QSize((size.width() + 3) / 4 * 4, (size.height() + 3) / 4 * 4);
}

int EntryWriter::sampleRate(SoundCodec codec) { return codec == SoundCodec::PcmU8 ? 11025 : 22050; }

double EntryWriter::cost(const FileEntry &entry)
{
    // Only the ratios between kinds matter. A 640x480 Cinepak clip has 320x240 frames, so 76800
    // pixels times 10 frames times 25 gives 19200000; with another codec it is 768000. A sound of
    // 10 seconds counts 200000 and a 640x480 picture 102400.
    const double area = double(entry.size.width()) * entry.size.height();
    switch (entry.kind) {
    case FileKind::Clip: {
        const QSize frame = clipFrameSize(entry);
        const double frames = double(frame.width()) * frame.height() * kClipFrames;
        return entry.clipCodec == ClipCodec::Cinepak ? frames * 25 : frames;
    }
    case FileKind::Sound:
        return entry.seconds * 20000;
    default:
        return area / 3;
    }
}

QImage EntryWriter::drawPicture(const FileEntry &entry, int index) const
{
    const QColor colour = PicturePainter::colourFor(index);
    // Buttons return early because their painter takes the look and no note; their background is
    // made slightly lighter than the colour of the index.
    if (entry.kind == FileKind::Button)
        return ButtonPainter::paint(entry.size, entry.role, entry.look, colour.lighter(108));
    const QString size = QStringLiteral("%1x%2").arg(entry.size.width()).arg(entry.size.height());
    const QString format = formatName(entry.format);
    const QString note = entry.kind == FileKind::Scrambled
                             ? QStringLiteral("%1 · %2, scrambled").arg(size, format)
                             : QStringLiteral("%1 · %2").arg(size, format);
    return PicturePainter::paint(entry.size, entry.programPath, entry.role, note, colour);
}

QByteArray EntryWriter::encodePicture(const QImage &image, PictureFormat format,
                                      const QColor &background, bool *ok)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG data returns here, so the background is used for BMP palettes only and must be the
    // colour the picture was painted with.
    if (format == PictureFormat::Jpeg) {
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        *ok = writer.write(image);
        return bytes;
    }
    // Large BMP pictures get 8 bits per pixel and a palette, which keeps the disc
    // small; small ones keep 24 bits, so that the program meets both depths.
    QImage stored = image;
    // The limit is 40000 pixels and is exclusive: 200x200 keeps its depth, 201x200 gets the
    // palette. An indexed row has one byte per pixel, so for a width of 201 the loop below clears
    // the 3 bytes that fill the row up to 204.
    if (image.width() * image.height() > 200 * 200) {
        stored = image.convertToFormat(QImage::Format_Indexed8,
                                       PicturePainter::paletteFor(background),
                                       Qt::ThresholdDither | Qt::AvoidDither);
        // The BMP writer copies whole scan lines, padding included, and nothing
        // initialises the padding: zero it, so that every run writes the same bytes.
        for (int y = 0; y < stored.height(); ++y)
            std::memset(stored.scanLine(y) + stored.width(), 0,
                        size_t(stored.bytesPerLine() - stored.width()));
    }
    QImageWriter writer(&buffer, "bmp");
    *ok = writer.write(stored);
    return bytes;
}

bool EntryWriter::writeBytes(const QString &path, const QByteArray &bytes, QString *error) const
{
    QFile file(path);
    // A short write counts as a failure, and the explicit flush brings out errors of buffered data
    // while they can still be reported; the destructor closes the file without a result.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool EntryWriter::writeClip(const FileEntry &entry, int index, const QString &path,
                            QString *error) const
{
    const QSize frameSize = clipFrameSize(entry);
    const QString note = QStringLiteral("%1 · shown %2x%3")
                             .arg(entry.kindText)
                             .arg(entry.size.width())
                             .arg(entry.size.height());
    const ClipPainter painter(frameSize, kClipFrames, entry.programPath, entry.role, note,
                              PicturePainter::colourFor(index));
    // Frames are painted on demand, one per call. The closure refers to the local painter, so the
    // writers have to finish with it before this method returns.
    const FrameSource frames = [&painter](int i) { return painter.frame(i); };
    // This writer takes no audio argument, which is why parseKind refuses a sound for this codec.
    if (entry.clipCodec == ClipCodec::MsRle)
        return writeMsRleAvi(path, frameSize, kClipFramesPerSecond, kClipFrames, frames, error);

    std::optional<AudioTrack> audio;
    if (entry.clipSound != ClipSound::None) {
        AudioTrack track;
        track.codec = entry.clipSound == ClipSound::Pcm8 ? AudioCodec::PcmU8 : AudioCodec::PcmS16;
        track.sampleRate = entry.clipSound == ClipSound::Pcm8 ? 11025 : 22050;
        // The beeps last exactly as long as the picture: 10 frames at 10 per second make 1 second,
        // which is 11025 samples per channel at the lower rate.
        const double seconds = double(kClipFrames) / kClipFramesPerSecond;
        track.samples = SoundSynth::beeps(track.sampleRate, seconds, seedOf(entry));
        audio = std::move(track);
    }
    return writeAvi(path, videoCodecOf(entry.clipCodec), frameSize, kClipFramesPerSecond,
                    kClipFrames, frames, audio, error);
}

bool EntryWriter::writeSound(const FileEntry &entry, const QString &path, QString *error) const
{
    AudioTrack track;
    track.codec = audioCodecOf(entry.soundCodec);
    track.sampleRate = sampleRate(entry.soundCodec);
    // Only speech takes a seed; melodies and chimes of the same rate and length get the same
    // arguments whatever their path.
    switch (entry.soundStyle) {
    case SoundStyle::Melody:
        track.samples = SoundSynth::melody(track.sampleRate, entry.seconds);
        break;
    case SoundStyle::Speech:
        track.samples = SoundSynth::speech(track.sampleRate, entry.seconds, seedOf(entry));
        break;
    case SoundStyle::Chime:
        track.samples = SoundSynth::chime(track.sampleRate, entry.seconds);
        break;
    }
    return writeWav(path, track, error);
}

bool EntryWriter::write(const FileEntry &entry, int index, qint64 *bytes, QString *error) const
{
    const QString path = hostPath(m_root, entry.discPath);
    bool ok = true;
    QString why;
    switch (entry.kind) {
    case FileKind::Cursor:
        ok = writeBytes(path, CursorWriter::penCursor(), &why);
        break;
    case FileKind::Picture:
    case FileKind::Button:
    case FileKind::Scrambled: {
        // The same index gives both the drawing and the palette their colour, so the two calls
        // have to stay in step.
        QByteArray content = encodePicture(drawPicture(entry, index), entry.format,
                                           PicturePainter::colourFor(index), &ok);
        if (!ok) {
            why = QStringLiteral("cannot encode %1").arg(path);
            break;
        }
        // The masks go over the finished encoded bytes, in place. Applied any earlier, they would
        // change the picture instead of the file.
        if (entry.kind == FileKind::Scrambled)
            tuxelan::applyScrambleMasks(content, m_key);
        ok = writeBytes(path, content, &why);
        break;
    }
    case FileKind::Clip:
        ok = writeClip(entry, index, path, &why);
        break;
    case FileKind::Sound:
        ok = writeSound(entry, path, &why);
        break;
    }
    // The output size is set only after success, and it is read from the file itself because the
    // media writers do not return a length.
    if (!ok) {
        *error = QStringLiteral("%1 (list line %2): %3")
                     .arg(entry.programPath)
                     .arg(entry.line)
                     .arg(why);
        return false;
    }
    *bytes = QFileInfo(path).size();
    return true;
}

} // namespace sampledisc
