#pragma once

#include "desktop/displaymode.h"
#include "disc/driverequest.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuxelan {

// What the user said on the command line. Options left unsaid are empty here, so
// that the settings file can fill them in.
// The drives named come first, as the drive set-up takes them.
struct CommandLine : DriveRequest {
    std::optional<bool> windowed;  // --windowed, --fullscreen
    std::optional<ScaleMode> scale; // --scale 1|fit|integer
    bool verbose = false;
    // --no-confinement: the process keeps its full access to files (for diagnosis).
    bool noConfinement = false;
    bool help = false;
    bool version = false;
    // --check: checks the disc instead of starting the course; --json: its report as JSON.
    bool check = false;
    bool json = false;

    // Parses the arguments after the program's name. On a malformed command line
    // returns nothing and says in *error, in one line, which argument was wrong and
    // how (without the program's name).
    static std::optional<CommandLine> parse(const QStringList &arguments, QString *error);
    static QString usage();
    // The line that follows every command-line error.
    static QString tryHelp();
};

} // namespace tuxelan
