#pragma once

#include <atomic>

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

namespace tuxelan {

class ReadQueue;

// Outcome of an existence test. Unreadable stands for "the drive signalled an
// error": the medium or directory could not be read, as opposed to a file that
// is simply not there.
enum class Presence { Present, Absent, Unreadable };

// One drive letter's contents: a directory today, a disc image as well. Paths are
// given as components relative to the root ("temp", "map", "song.jpg"); every
// lookup ignores letter case.
class DiscRoot {
public:
    virtual ~DiscRoot() = default;

    // Tells this drive from every other the process has had, also one made later at
    // the same address: what is kept of a drive's files is known by it.
    quint64 identity() const { return m_identity; }

    // What the letter stands for, for messages ("/media/cdrom").
    virtual QString describe() const = 0;
    // The host's files and directories the drive reads from (a directory, an image
    // file, a device node), which the confined program keeps access to.
    virtual QStringList hostPaths() const { return {}; }
    virtual Presence probe(const QStringList &components) = 0;
    // A random-access device positioned at 0, or nullptr when the file is absent
    // or unreadable. The device may be used from another thread.
    virtual std::unique_ptr<QIODevice> openRead(const QStringList &components) = 0;
    // The queue that reads this drive's files one after another in the drive's
    // order, or nullptr when they are read where they are asked for.
    virtual ReadQueue *fileQueue() { return nullptr; }
    // Where a file lies on the drive, lowest read first; -1 for the order asked.
    virtual qint64 filePosition(const QStringList &components) const
    {
        Q_UNUSED(components)
        return -1;
    }

    // Writable roots (drive c:) replace a file as a whole, safely; others refuse.
    virtual bool writeFile(const QStringList &components, const QByteArray &bytes)
    {
        Q_UNUSED(components)
        Q_UNUSED(bytes)
        return false;
    }
    virtual bool remove(const QStringList &components)
    {
        Q_UNUSED(components)
        return false;
    }

private:
    static quint64 nextIdentity()
    {
        static std::atomic<quint64> next{1};
        return next++;
    }
    const quint64 m_identity = nextIdentity();
};

} // namespace tuxelan
