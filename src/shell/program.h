#pragma once

#include "core/appstate.h"
#include "core/drivemap.h"
#include "core/scramble.h"
#include "desktop/idleinhibitor.h"
#include "disc/discchoice.h"
#include "shell/coursegraph.h"

#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

namespace tuxelan {

class AppWindow;
class MediaBackend;

// The running program: the course's object graph (CourseGraph) on the screen the
// program runs on. It finds the disc, puts the first screen up and has the scramble
// key inferred once that has painted (or sooner, when a screen needs it); the
// program ends when the last screen is unloaded.
class Program {
public:
    struct Options {
        bool windowed = false;
        // A key the user configured; otherwise the disc's key is inferred.
        std::optional<ScrambleKey> scrambleKey;
        QStringList driveDescriptions; // for the message when no disc is found
        // Keeps the screen awake while a clip or narration plays; none in tests.
        std::unique_ptr<IdleInhibition> idleInhibition;
        // Whether confine() restricts the process, and the settings file it keeps
        // reading.
        bool confine = false;
        QString settingsFile;
        // Offered with the message when no drive holds the disc: the user may choose
        // one (nothing when the message is closed with OK). Without it, the message
        // alone is shown.
        std::function<std::optional<DiscChoice::Opened>(const QString &message)> chooseDisc;
        // The disc given on the command line, on its letter.
        QChar givenLetter;
        QString givenDisc;
        // Told the disc's path when the course starts on the given or a chosen disc.
        std::function<void(const QString &disc)> rememberDisc;
        // Told what the disc's drive stands for once the disc is found.
        std::function<void(const QString &disc)> discFound;
    };

    Program(DriveMap drives, std::unique_ptr<MediaBackend> media, Options options);
    ~Program();

    // Runs the program to its end and returns its exit status.
    int run();
    // Ends the program at once, from any screen, as a close of the window, Ctrl+Q
    // or a signal asks: every screen is unloaded (its devices closed, without the
    // exit screen), the working files on drive c: are deleted, and run() returns 0.
    void leave();

    ScreenContext &context() { return m_course.context(); }
    AppWindow &window() { return m_course.window(); }

    // Restricts the process for good to the disc, the settings, drive c: and what
    // the machine's libraries need (see confinement/confinement.h), when the options
    // ask for it and the disc has been found; called once start-up is done.
    void confine();

private:
    void settleScrambleKey();

    Options m_options;
    // Made before the course and gone after it, so that it hears every device stop.
    std::unique_ptr<IdleInhibitor> m_idle;
    CourseGraph m_course;
    bool m_leaving = false;
    bool m_confinementTried = false;
};

} // namespace tuxelan
