#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;

namespace tuxelan {

class Descrambler;
class FileServices;
class PictureBox;

// The working files through which a viewer shows the disc's scrambled pictures
// (c:\01.bmp, c:\01.jpg ...). Each picture is read in the drive's order with the
// screen's other files and descrambled into its working files where it is read, off
// the user-interface thread; a box shows a working file once it is written, whole,
// and is empty until then. So a viewer is shown and takes input at once, and its
// pictures come as they arrive.
class WorkingFileWrites {
public:
    // The writes are reported on `context`'s thread, while it lives (the viewer).
    WorkingFileWrites(QObject *context, const FileServices &files, const Descrambler &descrambler);
    ~WorkingFileWrites();
    WorkingFileWrites(const WorkingFileWrites &) = delete;
    WorkingFileWrites &operator=(const WorkingFileWrites &) = delete;

    // Descrambles the disc's `source` into each of `workingFiles` once it is read (one
    // read for them all); a write of one of them still to come is dropped. What is
    // asked for while one event is handled is read together.
    void write(const QString &source, const QStringList &workingFiles);
    // Shows `workingFile` in `box`: at once when it is written, else once it is. When
    // it could not be written (a missing source, a drive c: that cannot be written)
    // the box is emptied rather than showing an earlier item's picture.
    void show(PictureBox *box, const QString &workingFile);
    // Runs `then` once no write is still to come: at once when none is (the disc read
    // where it is asked for), else as the last one ends. A viewer opens its clips so,
    // after its pictures, so that the disc reads the pictures in one sweep rather than
    // between the clip's reads. A later call replaces what an earlier one left.
    void whenWritten(std::function<void()> then);
    // Drops every write still to come and what waits for it (the viewer closes):
    // nothing is read, written or shown for it afterwards.
    void drop();

private:
    struct Writing;
    Writing *writingOf(const QString &workingFile) const;
    void finish(Writing *writing);

    QObject *m_context;
    const FileServices &m_files;
    const Descrambler &m_descrambler;
    std::vector<std::unique_ptr<Writing>> m_writings;                // still to come
    QSet<QString> m_unwritten;                                       // could not be written
    std::vector<std::pair<QPointer<PictureBox>, QString>> m_waiting; // boxes and the file each waits for
    std::function<void()> m_whenWritten;
};

} // namespace tuxelan
