#pragma once

#include "core/discroot.h"
#include "disc/readqueue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace tuxelan {

// A drive that is a directory of the host: a mounted disc, a copy of one, or the
// directory that stands for drive c:. Names are matched without regard to letter
// case, as on the disc's own file system: the exact name is tried first (one
// stat), then an index of the directory built on first use and kept.
//
// Writes (drive c: only) create a new file beside the target and rename it into
// place, so that a symbolic link planted at a working file's name is replaced,
// never written through; working files get mode 0600.
//
// A drive may be used from several threads at once (drive c:'s working files are
// written where the disc's pictures are read): each call holds the drive's lock.
class DirectoryRoot : public DiscRoot {
public:
    explicit DirectoryRoot(QString directory, bool writable = false);
    ~DirectoryRoot() override;

    QString describe() const override { return m_directory; }
    QStringList hostPaths() const override { return {m_directory}; }
    const QString &directory() const { return m_directory; }

    Presence probe(const QStringList &components) override;
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override;
    // Files a screen asks for are read in the order asked, off the screen's thread.
    ReadQueue *fileQueue() override { return m_files.get(); }
    bool writeFile(const QStringList &components, const QByteArray &bytes) override;
    bool remove(const QStringList &components) override;

    // Removes, from the root, what an earlier run killed before its clean-up left:
    // the files named in `workingFiles` (in any letter case) that this program wrote
    // there, and half-written temporaries. Directories are left alone. Returns how
    // many were removed.
    int removeLeftovers(const QStringList &workingFiles);
    // The names of the files the program wrote at the root (working files), one a
    // line; only those are ever removed there, so that a user's own 01.jpg in a
    // folder given as drive c: stays. Gone when none is left.
    static constexpr char kWrittenRecord[] = ".tuxelan-written";
    // Whether `name` is the name of a half-written temporary.
    static bool isPartialName(const QString &name);
    static constexpr char kPartialPrefix[] = ".tuxelan-partial-";

    // The host path that `components` resolve to, or an empty string.
    QString resolve(const QStringList &components, Presence *presence = nullptr);

private:
    struct Index {
        bool readable = false;
        QHash<QString, QString> byFoldedName; // case-folded name -> name on disk
    };
    const Index &indexOf(const QString &hostDirectory);
    void forget(const QString &hostDirectory);
    bool insideDrive(int fd) const;
    QStringList readWritten() const;
    bool saveWritten(const QStringList &names);
    bool noteWritten(const QString &name);

    // Over the indexes and the record of what was written; taken again by the calls
    // that call each other.
    mutable std::recursive_mutex m_lock;
    QString m_directory;
    mutable QByteArray m_canonicalDirectory;
    mutable std::optional<QStringList> m_written; // the record, once read
    bool m_writable;
    QHash<QString, Index> m_indexes;
    std::unique_ptr<ReadQueue> m_files;
};

} // namespace tuxelan
