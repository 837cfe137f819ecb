#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

class QString;

namespace tuxelan {

class FileServices;

// One picture file's bytes, read already, being decoded on a thread of Qt's global
// pool while the user-interface thread builds the rest of a screen. A screen shows a
// few large pictures (the wall, a drawing): decoded side by side, they are ready
// sooner than one after the other. take() gives the picture, waiting for the decode,
// or decoding on the calling thread when no pool thread has started it yet.
class PictureDecoding {
public:
    explicit PictureDecoding(QByteArray bytes);
    ~PictureDecoding();
    PictureDecoding(const PictureDecoding &) = delete;
    PictureDecoding &operator=(const PictureDecoding &) = delete;

    // Reads `path` now and starts decoding it; nullptr when the file cannot be read,
    // as PictureFile::load() would give an empty picture.
    static std::unique_ptr<PictureDecoding> start(const FileServices &files, const QString &path);

    QImage take();

private:
    class Job;
    std::unique_ptr<Job> m_job;
};

} // namespace tuxelan
