#pragma once

#include "core/drivemap.h"
#include "core/scramble.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tuxelan {

// `tuxelan --check`: finds the disc as the program does at start, checks it (DiscCheck)
// and prints the report, without a display. Its progress goes to stderr while stderr is
// a terminal, and nowhere otherwise. Pictures and cursors are decoded by the decoding
// process (sandbox/decoderprocess.h).
namespace CheckCommand {

struct Options {
    bool json = false;
    std::optional<ScrambleKey> configuredKey;
    QString settingsFile;        // where a configured key comes from
    QStringList driveDescriptions; // "d: /media/cdrom", for the message when no disc is found
    QStringList driveNotes;      // optical drives looked at and why each was not used
    QString programDirectory;    // where the media module is looked for
    // When the disc given lies one level too deep: which folder to give instead.
    QString deeperHint;
    // Once the disc is found and the media module loaded, the check confines itself
    // as the program does: the disc and the settings file read-only, nothing written,
    // no program started but the decoding process.
    bool confine = true;
};

// The exit status: 0 when every file is there and readable, 1 when not (or when no
// drive holds the disc).
int run(const DriveMap &drives, const Options &options);

} // namespace CheckCommand

} // namespace tuxelan
