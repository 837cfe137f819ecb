#pragma once

#include "core/appstate.h"
#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "core/stage.h"
#include "course/backgroundmusic.h"
#include "widgets/screencontext.h"

#include <memory>

namespace tuxelan {

class AppWindow;
class MediaBackend;

// The course's object graph, built in one place: the drives, the media back end,
// the shared state and viewer request, the file services and descrambler over the
// drives, the background music, the screen context that hands all of these to the
// screens, and the window that stacks them. The program, the tests and the
// benchmarks make one each; nothing here searches for the disc or shows anything.
//
// Everything lives as long as the course; the window goes first, taking its
// screens and their devices with it, and the media back end after every device.
class CourseGraph {
public:
    CourseGraph(DriveMap drives, std::unique_ptr<MediaBackend> media, ScrambleKey key = kDefaultScrambleKey,
           Twips twips = Twips());
    ~CourseGraph();
    CourseGraph(const CourseGraph &) = delete;
    CourseGraph &operator=(const CourseGraph &) = delete;

    DriveMap &drives() { return m_drives; }
    MediaBackend &media() { return *m_media; }
    AppState &state() { return m_state; }
    ViewerRequest &request() { return m_request; }
    FileServices &files() { return m_files; }
    Descrambler &descrambler() { return m_descrambler; }
    BackgroundMusic &music() { return m_music; }
    // Its information box is a message box over the window until told otherwise.
    ScreenContext &context() { return m_context; }
    AppWindow &window() { return *m_window; }

private:
    DriveMap m_drives;
    std::unique_ptr<MediaBackend> m_media;
    AppState m_state;
    ViewerRequest m_request;
    FileServices m_files;
    Descrambler m_descrambler;
    BackgroundMusic m_music;
    ScreenContext m_context;
    std::unique_ptr<AppWindow> m_window;
};

} // namespace tuxelan
