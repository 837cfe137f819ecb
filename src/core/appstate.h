#pragma once

#include <QString>
#include <QtGlobal>

namespace tuxelan {

// Truth values as the course stores them: 16-bit, -1 for true. Tests compare with -1.
inline constexpr qint16 kTrue = -1;
inline constexpr qint16 kFalse = 0;

// The program-wide state every screen reads: where the disc is and whether the
// background music is on. Fields keep the names the course uses.
struct AppState {
    qint16 MusicOn = kFalse; // -1 while the background music is switched on
    QString DiscDrive;       // lower-case letter of the disc's drive, without colon
};

// The hand-off from a page to the viewer it opens. A page assigns the fields its
// viewer reads and shows the viewer at once; viewers only read. Fields a click
// does not assign keep what an earlier click left in them.
struct ViewerRequest {
    qint16 PageCount = 0;
    QString VideoA;
    QString VideoB;
    QString PictureA1;
    QString PictureA2;
    QString PictureB1;
    QString PictureB2;
    QString PicturePath;
    QString SoundPath;
    QString ClipPath;
};

// A view without a first picture stores this marker, without a drive letter.
inline const QString kNoFirstPicture = QStringLiteral(" ");

} // namespace tuxelan
