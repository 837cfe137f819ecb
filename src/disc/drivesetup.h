#pragma once

#include "core/drivemap.h"
#include "disc/driverequest.h"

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
    QString driveC;           // drive c:'s directory
    // The optical drives looked at because no letter held the disc, and why each was
    // not used ("/dev/sr0: no disc in the drive"); empty when none was looked at.
    QStringList opticalDriveNotes;
    // The letter of the discs given (--disc or bare paths), null when none was.
    QChar givenLetter;
};

// Fails with a message in *error when a path given on the command line is neither
// a directory nor a readable disc image, or when drive c:'s directory cannot be made.
std::optional<Result> build(const DriveRequest &request, const QByteArray &mountsTable, QString *error);

// The machine's optical drives: the /dev/sr* device nodes, in order.
QStringList opticalDriveNodes();

struct DriveScan {
    std::shared_ptr<DiscRoot> disc; // the first drive holding the disc, if any
    QString device;
    QStringList notes;              // for each drive looked at before it, why it was not used
};

// Looks at `devices` in order for the disc, reading each in place as an image. A drive
// that is mounted is left alone (its mount point is a drive letter already).
DriveScan scanOpticalDrives(const QStringList &devices, const QByteArray &mountsTable);

// When no letter of `result` holds the disc, scans `devices` and maps the drive that
// holds it on the first free letter from d: on; the notes go to opticalDriveNotes.
void addOpticalDriveWithTheDisc(Result &result, const QStringList &devices, const QByteArray &mountsTable);

// When no letter of `result` holds the disc, maps `path` (a disc the course started on
// before) on the first free letter from d: on, if it still holds the course.
void addRememberedDisc(Result &result, const QString &path);

} // namespace DriveSetup

} // namespace tuxelan
