#pragma once

#include "core/discroot.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tuxelan {

class DriveMap;

// The file operations screens use, on full paths such as "d:\temp\map\x.jpg" or
// "c:\01.jpg": existence test, reading, replacing a working file, deleting.
class FileServices {
public:
    explicit FileServices(const DriveMap &drives) : m_drives(drives) {}

    const DriveMap &drives() const { return m_drives; }

    // Present or Absent; Unreadable when the drive cannot be read. A path that
    // names no mapped drive counts as absent.
    Presence exists(const QString &fullPath) const;
    std::unique_ptr<QIODevice> openRead(const QString &fullPath) const;
    // Reads at most `limit` bytes; an empty array when the file cannot be read.
    QByteArray readAll(const QString &fullPath, qint64 limit = kReadLimit, bool *ok = nullptr) const;
    // Replaces the file as a whole: a new file renamed into place.
    bool writeFile(const QString &fullPath, const QByteArray &bytes) const;
    bool remove(const QString &fullPath) const;
    // Copies a file over another one, replacing it.
    bool copy(const QString &sourcePath, const QString &destinationPath) const;

    // Pictures, sounds and clips on the disc are far below this; anything larger is
    // not a file the program can show.
    static constexpr qint64 kReadLimit = 256 * 1024 * 1024;

private:
    const DriveMap &m_drives;
};

} // namespace tuxelan
