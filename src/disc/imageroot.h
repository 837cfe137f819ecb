#pragma once

#include "core/discroot.h"
#include "disc/readqueue.h"
#include "disc/sectorsource.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace tuxelan {

// A drive that is a disc image: an ISO 9660 file (with Joliet and Rock Ridge
// names where the image has them), or a raw .bin image of a data disc (directly,
// or through its .cue sheet), or a drive's device node. It is read in place,
// without mounting and without root. When the image is opened, its directory tree
// is read once, each directory by its extent, lowest first, into an index; files
// are then read through devices that several threads may use at once, from one
// cache of the disc's sectors with a budget, so that a sector is read from the
// drive once while it is kept.
//
// A directory record that points outside the image makes that file unreadable,
// not the drive: it exists, but opening it gives nothing. So a cut-off image (an
// interrupted download) opens, and the files it still holds whole read as usual; of
// a directory past the cut, every path below it tests as Unreadable.
class ImageRoot : public DiscRoot {
public:
    // Opens the image; nullptr and a reason in *error when it is not an image the
    // program can read (missing, truncated, not ISO 9660, a damaged tree).
    // `wrap`, when given, stands between the image's sectors and the reader (a model
    // of a drive's timing, for the benchmarks and tests).
    using SourceWrapper = std::function<std::shared_ptr<SectorSource>(std::shared_ptr<SectorSource>)>;
    static std::shared_ptr<ImageRoot> open(const QString &path, QString *error, const SourceWrapper &wrap = {});
    ~ImageRoot() override;

    QString describe() const override { return m_path; }
    QStringList hostPaths() const override { return {m_path}; }
    Presence probe(const QStringList &components) override;
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override;
    ReadQueue *fileQueue() override { return m_files.get(); }
    // The file's first sector.
    qint64 filePosition(const QStringList &components) const override;

    // Files and directories in the image, for tests and messages.
    int entryCount() const { return m_entryCount; }
    // Whether the image ends before what its directories name: it was cut off.
    bool isCutOff() const { return m_cutOff; }

    struct Image;
    struct Node;

private:
    ImageRoot(QString path, std::shared_ptr<Image> image, std::unique_ptr<Node> root, int entries);
    const Node *find(const QStringList &components) const;

    QString m_path;
    std::shared_ptr<Image> m_image;
    std::unique_ptr<Node> m_root;
    int m_entryCount = 0;
    bool m_cutOff = false;
    std::unique_ptr<ReadQueue> m_files; // the files asked for by screens, in the disc's order
};

} // namespace tuxelan
