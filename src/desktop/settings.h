#pragma once

#include "core/scramble.h"
#include "desktop/displaymode.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace tuxelan {

// The user's settings file, ~/.config/tuxelan/tuxelan.conf: read once at start.
// The program writes one key of it, the disc the course last started on, and
// leaves the rest of the file as the user wrote it (F11 changes the window for the
// run only).
//
//   [display]
//   scale=1|fit|integer
//   windowed=false|true
//   [disc]
//   scrambleKey=0x5AA5
//   last=/home/user/course.iso   (written by the program)
//   [security]
//   confinement=true|false
//
// Keys left out stay empty here; so does a value that cannot be understood, with
// one line saying so in the problems.
struct Settings {
    std::optional<ScaleMode> scale;
    std::optional<bool> windowed;
    std::optional<ScrambleKey> scrambleKey;
    // false: the process keeps its full access to files, as with --no-confinement.
    std::optional<bool> confinement;
    // The disc (a directory or an image) the course last started on.
    std::optional<QString> lastDisc;

    // Reads `file`; each value that is not understood adds one line to *problems,
    // naming the key, the value, the file and what was expected.
    static Settings read(const QSettings &file, QStringList *problems);
    // The user's own file ($XDG_CONFIG_HOME/tuxelan/tuxelan.conf), and nothing else:
    // no other file (~/.config/tuxelan.conf, $XDG_CONFIG_DIRS) can set a value, so
    // that none but the documented one can turn the confinement off.
    static Settings readUserFile(QStringList *problems);
    static QString userFilePath();

    // Sets [disc] last=`disc` in the settings file `fileName`, changing nothing else
    // in it (comments, order, other keys), and replaces the file as a whole. False
    // and a reason in *error when it cannot be written.
    static bool rememberDisc(const QString &fileName, const QString &disc, QString *error);
};

} // namespace tuxelan
