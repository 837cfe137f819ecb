#pragma once

#include "core/appstate.h"
#include "core/stage.h"

#include <QString>

#include <functional>

namespace tuxelan {

class BackgroundMusic;
class Descrambler;
class FileServices;
class MediaBackend;

// What every screen reaches: the program-wide state and viewer request, the
// files, the descrambler, the media back end, the background music and the
// screen's twips factor. One instance lives as long as the program (CourseGraph
// builds it); screens get it when they are made.
struct ScreenContext {
    AppState &state;
    ViewerRequest &request;
    const FileServices &files;
    const Descrambler &descrambler;
    MediaBackend &media;
    BackgroundMusic &music;
    Twips twips;
    // Shows an information box with one OK button and returns when it is closed.
    std::function<void(const QString &text)> informationBox;
};

} // namespace tuxelan
