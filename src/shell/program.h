#pragma once

#include "core/appstate.h"
#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "platform/screencontext.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace tuxelan {

class AppWindow;
class MediaBackend;

// The running program: its drives, state, viewer request, descrambler, media
// back end and window. It finds the disc, settles the scramble key and puts the
// first screen up; the program ends when the last screen is unloaded.
class Program {
public:
    struct Options {
        bool windowed = false;
        // A key the user configured; otherwise the disc's key is inferred.
        std::optional<ScrambleKey> scrambleKey;
        QStringList driveDescriptions; // for the message when no disc is found
    };

    Program(DriveMap drives, std::unique_ptr<MediaBackend> media, Options options);
    ~Program();

    // Runs the program to its end and returns its exit status.
    int run();

    ScreenContext &context() { return m_context; }
    AppWindow &window() { return *m_window; }

    // The scrambled files tried, in order, when inferring the disc's key.
    static QStringList keyCandidates(const AppState &state);

private:
    void settleScrambleKey();

    DriveMap m_drives;
    std::unique_ptr<MediaBackend> m_media;
    Options m_options;
    AppState m_state;
    ViewerRequest m_request;
    FileServices m_files;
    Descrambler m_descrambler;
    ScreenContext m_context;
    std::unique_ptr<AppWindow> m_window;
};

} // namespace tuxelan
