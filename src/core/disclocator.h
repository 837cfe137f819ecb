#pragma once

#include <QChar>
#include <QString>

namespace tuxelan {

struct AppState;
class FileServices;

// Tail of the file whose presence identifies the disc on a drive.
inline const QString kDiscMarkerTail = QStringLiteral(":\\temp\\map\\song.jpg");

struct LocateResult {
    enum Outcome { Found, NotFound, DriveError };
    Outcome outcome = NotFound;
    QChar letter; // the disc's drive (Found) or the drive that failed (DriveError)
};

// Tries the drives c to z in ascending order and stops at the first whose
// temp\map\song.jpg exists, storing its letter in DiscDrive. A drive whose
// existence test fails with an error ends the search there. What happens when
// the disc is not found is the caller's to decide.
LocateResult LocateDisc(const FileServices &files, AppState &state);

// A tail as the user reads it in messages, in the disc's own form: ":\temp\map\song.jpg"
// is "temp/map/song.jpg".
QString shownOnTheDisc(const QString &tail);

// The full path of a tail such as ":\temp\map\song.jpg" on the disc's drive.
QString DiscPath(const AppState &state, const QString &tail);

} // namespace tuxelan
