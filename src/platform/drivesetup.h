#pragma once

#include "core/drivemap.h"
#include "platform/commandline.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tuxelan {

// Builds the drive map from the command line and the machine: drives given with
// --drive, then the --disc discs (directories or images, several making one drive)
// on the first free letter from d: on, then drive c:'s default directory, then the
// mounted optical file systems on the letters left.
namespace DriveSetup {

struct MountedDisc {
    QString mountPoint;
    QString fileSystem;
};

// The iso9660 and udf mounts listed in a mounts table (/proc/self/mounts), in order.
QList<MountedDisc> opticalMounts(const QByteArray &mountsTable);

// $XDG_DATA_HOME/tuxelan/drive_c (~/.local/share/tuxelan/drive_c by default).
QString defaultDriveC();

struct Result {
    DriveMap drives;
    QStringList descriptions; // "c: /home/.../drive_c" for each mapped letter
};

// Fails with a message in *error when a path given on the command line is neither
// a directory nor a readable disc image, or when drive c:'s directory cannot be made.
std::optional<Result> build(const CommandLine &commandLine, const QByteArray &mountsTable, QString *error);

} // namespace DriveSetup

} // namespace tuxelan
