#pragma once

#include "core/discroot.h"

#include <QString>

#include <memory>

namespace tuxelan::DiscChoice {

// The disc's marker as the user reads it on the disc ("temp/map/song.jpg").
QString markerForMessages();

// Whether `root` holds the course: its marker is there.
bool holdsTheCourse(DiscRoot &root);

struct Opened {
    std::shared_ptr<DiscRoot> root; // null when `path` holds no course
    QString path;                   // the disc as it is opened: a folder or an image
    QString problem;                // why not, naming `path` and what was looked for
};

// A disc the user chose: an image, the folder that holds temp, the folder temp itself,
// or a folder with exactly one copy of the disc directly inside it.
Opened open(const QString &path);

// For a path one level too deep (the folder temp, a file on a disc copy): which
// folder to give instead, as a sentence; empty when there is none.
QString deeperHint(const QString &path);

} // namespace tuxelan::DiscChoice
