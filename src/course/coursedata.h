#pragma once

#include "core/appstate.h"

#include <QStringList>

namespace tuxelan {

// What the course itself fixes beyond its screens and catalog: the files whose key
// is known, and the working files it writes.
namespace CourseData {

// The scrambled files tried, in order, when inferring the disc's key: the closing
// picture, then the two chapter markers.
QStringList keyCandidates(const AppState &state);
// The working files the course writes on drive c:, in the order leaving deletes them.
const QStringList &workingFiles();

} // namespace CourseData

} // namespace tuxelan
