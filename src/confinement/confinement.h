#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tuxelan {

// Restricts what the running program can reach, for good, with Linux Landlock: once
// the program is up (its first screen painted, the media module and Qt's plugins
// loaded) a picture, clip or disc image crafted against one of the decoders it reads
// with can no longer read the user's files, write outside drive c: or start a
// program; where the kernel has them, it can neither bind nor connect TCP sockets
// (Landlock ABI 4), nor connect to abstract Unix sockets made outside it or signal
// processes outside it (ABI 6). Every thread of the process is restricted at once
// where the kernel can do that (ABI 8 on); threads started later inherit the rules.
namespace Confinement {

// What the process may reach once confined. Paths that do not exist are left out
// when the rules are applied; each entry covers everything beneath it.
struct Rules {
    QStringList readOnly;  // read (files and directory listings), never written
    QStringList readWrite; // read, and files created, replaced and removed (drive c:)
    QStringList devices;   // device nodes read from (a CD drive)
    // Programs that may be started: the program's decoding process (and the dynamic
    // loader that runs it); the test suite's helpers too (a display server, a sound
    // server). Directories the test suite may do anything in but start programs from.
    QStringList executable;
    QStringList scratch;
    // TCP bind and connect refused (ABI 4), unless the sound server or the display is
    // reached over TCP; abstract Unix sockets and signals kept within (ABI 6).
    bool denyTcp = true;
    bool scopeSocketsAndSignals = true;
};

// The places of the machine the program itself goes on needing once it is up:
// system libraries, Qt and its plugins, fonts, the locale and time zone, the sound
// server's client configuration and cookie, the process's own /proc entry.
struct Machine {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString home;           // the user's home, for the sound server's files
    QStringList qtPaths;    // Qt's libraries, plugins and data, as installed
    QStringList fontPaths;  // font directories Qt looks in
    QString programDirectory;
};
Machine thisMachine();

// The program's rules: read-only access to `discs` (directories, image files,
// device nodes) and the settings file, read-write access to `driveC`, and the
// machine's share.
Rules programRules(const QStringList &discs, const QString &driveC, const QString &settingsFile,
                   const Machine &machine = thisMachine());

// The Landlock ABI version of the running kernel; 0 when it has none (too old, or
// Landlock not enabled at boot).
int abiVersion();

struct Outcome {
    enum class Kind { Confined, Unsupported, Failed } kind = Kind::Unsupported;
    int abi = 0;
    // Whether threads that were already running were restricted too.
    bool allThreads = false;
    bool deniedTcp = false; // TCP bind and connect refused
    bool scoped = false;    // abstract sockets and signals kept within
    QString detail; // why it failed, for the log
    // Paths Landlock would not take a rule for (a special file, say): left out, so
    // that the rest of the rules still hold. For the log.
    QStringList skipped;
};

// Applies `rules` to the process. Irreversible; nothing is changed on failure.
Outcome apply(const Rules &rules);

// One line that says what happened, for the log.
QString describe(const Outcome &outcome);

} // namespace Confinement

} // namespace tuxelan
