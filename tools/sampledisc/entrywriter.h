#pragma once

#include "sampledisc/fileentry.h"

#include "core/scramble.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace sampledisc {

// Writes one file of the sample disc: draws, synthesises or encodes its content as
// its entry's kind says and stores it under the disc root. Safe to use from several
// threads at once; each call writes its own file.
class EntryWriter {
public:
    EntryWriter(const QString &root, tuxelan::ScrambleKey key);

    // `index` is the entry's place in the list; it picks the colour and the sound.
    bool write(const FileEntry &entry, int index, qint64 *bytes, QString *error) const;

    // Where an entry lands in the file system under `root`.
    static QString hostPath(const QString &root, const QString &discPath);

    // How a clip is coded: boxes wider than 400 pixels get frames of half the size
    // (the player scales them up), to keep the disc small and quick to write.
    static QSize clipFrameSize(const FileEntry &entry);
    static constexpr int kClipFramesPerSecond = 10;
    static constexpr int kClipFrames = 10;
    // Sample rate of a sound of `codec`: 8-bit sounds at 11025 Hz, the rest at 22050.
    static int sampleRate(SoundCodec codec);

    // Rough relative cost of writing an entry, to start the slow ones first.
    static double cost(const FileEntry &entry);

private:
    QImage drawPicture(const FileEntry &entry, int index) const;
    static QByteArray encodePicture(const QImage &image, PictureFormat format,
                                    const QColor &background, bool *ok);
    bool writeBytes(const QString &path, const QByteArray &bytes, QString *error) const;
    bool writeClip(const FileEntry &entry, int index, const QString &path, QString *error) const;
    bool writeSound(const FileEntry &entry, const QString &path, QString *error) const;

    QString m_root;
    tuxelan::ScrambleKey m_key;
};

} // namespace sampledisc
