#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace tuxelan {

// The drives the user named: the discs (directories, images, device nodes) and the
// letters mapped to a path, each in the order given.
struct DriveRequest {
    struct DriveOption {
        QChar letter; // lower case, c..z
        QString path;
    };
    QStringList discs;          // --disc PATH and bare paths, in order
    QList<bool> bare;           // for each of discs: given as a bare path, without --disc
    QList<DriveOption> drives;  // --drive X=PATH, in order
};

} // namespace tuxelan
