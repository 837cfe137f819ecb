#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuxelan {

// What the user said on the command line.
struct CommandLine {
    struct DriveOption {
        QChar letter; // lower case, c..z
        QString path;
    };
    QStringList discs;          // --disc PATH, in order
    QList<DriveOption> drives;  // --drive X=PATH, in order
    bool windowed = false;
    // --scale fit: the stage as large as the screen allows, 4:3 kept; else 1:1.
    bool scaleToFit = false;
    bool help = false;
    bool version = false;
    // --check: checks the disc instead of starting the course; --json: its report as JSON.
    bool check = false;
    bool json = false;

    // Parses the arguments after the program's name. On a malformed command line
    // returns nothing and says why in *error.
    static std::optional<CommandLine> parse(const QStringList &arguments, QString *error);
    static QString usage();
};

} // namespace tuxelan
