/*
 * Turns the drives the user named and the machine's mounts table into a map from letters to disc
 * roots, then fills in a missing disc from elsewhere. build() runs first, and each of its steps
 * takes only letters the earlier ones left, so what the user asked for wins over what was found.
 * The two add functions then change its Result in place, and do nothing once some letter holds the
 * disc. A bad path from the user ends build() with a message, while a failed search merely leaves
 * the map as it was.
 */
#include "disc/drivesetup.h"

#include "core/appstate.h"
#include "core/disclocator.h"
#include "core/fileservices.h"
#include "disc/directoryroot.h"
#include "disc/discchoice.h"
#include "disc/imageroot.h"
#include "disc/unionroot.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tuxelan::DriveSetup {

namespace {

// Mount tables escape blanks and backslashes in octal (\040 for a space).
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bound asks for three characters after the backslash; a shorter tail is copied as it
        // stands. "\040" is read in base 8 as 32, a space. The result is not looked at again, so
        // "\134" gives one plain backslash that cannot start another escape.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Decoded only once all bytes are gathered, since one character of a file name may span
    // several escaped or plain bytes.
    return QFile::decodeName(out);
}

// Only a directory made here is narrowed to its owner. One that exists already keeps the mode it
// has, and parents created on the way get the default mode.
bool makePrivateDirectory(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
}

} // namespace

QList<MountedDisc> opticalMounts(const QByteArray &mountsTable)
{
    QList<MountedDisc> result;
    for (const QByteArray &line : mountsTable.split('\n')) {
        // Splitting at blanks comes before unescaping, or a mount point with a space would fall
        // into two fields. "/dev/sr0 /media/My\040Disc udf ro" gives "/media/My Disc" and "udf".
        // The empty piece after the last newline has too few fields and is skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray type = fields.at(2);
        if (type == "iso9660" || type == "udf")
            result.append({unescapeMountField(fields.at(1)), QString::fromLatin1(type)});
    }
    return result;
}

QString defaultDriveC()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tuxelan/drive_c");
}

std::optional<Result> build(const DriveRequest &request, const QByteArray &mountsTable, QString *error)
{
    Result result;
    // Returns an empty result so that a step can end with "return fail(...)". openDisc calls it
    // just to set the message, and its callers then return std::nullopt themselves, keeping that
    // message.
    auto fail = [&](const QString &why) -> std::optional<Result> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A directory, or a disc image read in place. `argument` names it as given.
    auto openDisc = [&](const QString &argument, const QString &path) -> std::shared_ptr<DiscRoot> {
        const QFileInfo info(path);
        if (!info.exists()) {
            fail(QStringLiteral("%1: no such directory or disc image").arg(argument));
            return nullptr;
        }
        if (info.isDir())
            return std::make_shared<DirectoryRoot>(info.absoluteFilePath());
        QString why;
        auto image = ImageRoot::open(info.absoluteFilePath(), &why);
        if (!image) {
            QString text = QStringLiteral("%1: not a directory, and not a disc image that can be read (%2)").arg(argument, why);
            if (const QString hint = DiscChoice::deeperHint(path); !hint.isEmpty())
                text += QStringLiteral("; ") + hint;
            fail(text);
        }
        return image;
    };

    // Letters named outright are mapped before any is handed out by firstFree(): with --drive d=
    // given, a --disc lands on e: or later.
    for (const DriveRequest::DriveOption &drive : request.drives) {
        const QString option = QStringLiteral("--drive %1=").arg(drive.letter);
        if (drive.letter == QLatin1Char('c')) {
            // Drive c: holds the working files, so it must be a directory.
            const QFileInfo info(drive.path);
            if (info.exists() && !info.isDir())
                return fail(QStringLiteral("%1%2: %2 is a file, and drive c: must be a directory (it holds the "
                                           "program's working files)").arg(option, drive.path));
            if (!info.isDir())
                return fail(QStringLiteral("%1%2: no such directory (drive c: must be a directory)").arg(option, drive.path));
            result.driveC = info.absoluteFilePath();
            result.drives.map(drive.letter, std::make_shared<DirectoryRoot>(result.driveC, true));
            continue;
        }
        auto root = openDisc(option + drive.path, drive.path);
        if (!root)
            return std::nullopt;
        result.drives.map(drive.letter, root);
    }
    if (!request.discs.isEmpty()) {
        std::vector<std::shared_ptr<DiscRoot>> discs;
        for (qsizetype i = 0; i < request.discs.size(); ++i) {
            // Named as the user typed it.
            const QString &disc = request.discs.at(i);
            // value(i) yields false past the end of the list, so a disc without an entry in `bare`
            // is reported as a --disc one.
            auto root = openDisc(request.bare.value(i) ? disc : QStringLiteral("--disc ") + disc, disc);
            if (!root)
                return std::nullopt;
            discs.push_back(std::move(root));
        }
        const QChar letter = result.drives.firstFree(QLatin1Char('d'));
        if (letter.isNull())
            return fail(QStringLiteral("--disc: no drive letter is left"));
        // Several discs make one drive, so that both halves of the course are there at once.
        result.drives.map(letter, discs.size() == 1 ? discs.front() : std::make_shared<UnionRoot>(std::move(discs)));
        result.givenLetter = letter;
    }
    // Left until every path given has opened, so that a mistyped argument does not leave a new
    // directory behind. With --drive c= the default directory is not made at all.
    if (!result.drives.isMapped(QLatin1Char('c'))) {
        const QString driveC = defaultDriveC();
        if (!makePrivateDirectory(driveC))
            return fail(QStringLiteral("cannot make the directory %1 for drive c:").arg(driveC));
        result.driveC = driveC;
        result.drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(driveC, true));
    }
    // Running out of letters is no error here, unlike for --disc: the user did not ask for these
    // mounts, so the rest are dropped.
    for (const MountedDisc &mount : opticalMounts(mountsTable)) {
        const QChar letter = result.drives.firstFree(QLatin1Char('d'));
        if (letter.isNull())
            break;
        result.drives.map(letter, std::make_shared<DirectoryRoot>(mount.mountPoint));
    }
    // Written after the last mapping so that each letter has its line; the add functions append
    // their own line for what they map later.
    for (const QChar letter : result.drives.letters())
        result.descriptions.append(QStringLiteral("%1: %2").arg(letter, result.drives.root(letter)->describe()));
    return result;
}

QStringList opticalDriveNodes()
{
    QStringList nodes;
    const QDir dev(QStringLiteral("/dev"));
    // Device nodes are not regular files, and QDir lists them only with the System filter. Names
    // sort as text, so sr10 comes before sr2.
    for (const QString &name : dev.entryList({QStringLiteral("sr*")}, QDir::System | QDir::Files, QDir::Name))
        nodes << dev.filePath(name);
    return nodes;
}

// The table should be the one build() was given: a disc mounted in between would be passed over as
// mounted without having a letter. The checks run from cheap to costly, since opening an image
// reads its whole directory tree.
DriveScan scanOpticalDrives(const QStringList &devices, const QByteArray &mountsTable)
{
    DriveScan scan;
    // The devices mounted anywhere, by their canonical paths (/dev/cdrom is /dev/sr0).
    QStringList mounted;
    for (const QByteArray &line : mountsTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Entries such as proc or tmpfs name no device path and are left out. Any file system type
        // counts here, not just the optical ones.
        if (fields.size() >= 2 && fields.at(0).startsWith('/'))
            mounted << QFileInfo(unescapeMountField(fields.at(0))).canonicalFilePath();
    }
    // probe() takes path components from the disc's root, so the first two characters are cut
    // before splitting at the backslashes.
    const QStringList markerPath = kDiscMarkerTail.mid(2).split(QLatin1Char('\\'));
    for (const QString &device : devices) {
        const QFileInfo info(device);
        if (!info.exists()) {
            scan.notes << QStringLiteral("%1: no such device").arg(device);
            continue;
        }
        if (mounted.contains(info.canonicalFilePath())) {
            scan.notes << QStringLiteral("%1: mounted, and so one of the drives above").arg(device);
            continue;
        }
        if (::access(QFile::encodeName(device).constData(), R_OK) != 0) {
            scan.notes << QStringLiteral("%1: not readable by this user (see the device's group, often cdrom)").arg(device);
            continue;
        }
        QString why;
        auto image = ImageRoot::open(device, &why);
        if (!image) {
            // ImageRoot says "<device>: <why>".
            scan.notes << why;
            continue;
        }
        if (image->probe(markerPath) != Presence::Present) {
            scan.notes << QStringLiteral("%1: another disc (it has no temp/map/song.jpg)").arg(device);
            continue;
        }
        // The first match ends the scan, so later devices are neither opened nor noted.
        scan.disc = std::move(image);
        scan.device = device;
        return scan;
    }
    return scan;
}

namespace {

// Searches all the letters mapped so far with an AppState of its own, dropped on return. Every
// outcome but NotFound counts as holding the disc.
bool someDriveHoldsTheDisc(const Result &result)
{
    const FileServices files(result.drives);
    AppState state;
    return LocateDisc(files, state).outcome != LocateResult::NotFound;
}

} // namespace

// A path that no longer opens is passed over without a message. Once this has mapped the disc,
// addOpticalDriveWithTheDisc() finds it and scans no drive, so the order of the two calls decides
// which place is preferred.
void addRememberedDisc(Result &result, const QString &path)
{
    const QChar letter = result.drives.firstFree(QLatin1Char('d'));
    if (letter.isNull() || someDriveHoldsTheDisc(result))
        return;
    DiscChoice::Opened remembered = DiscChoice::open(path);
    if (!remembered.root)
        return;
    result.drives.map(letter, remembered.root);
    result.descriptions.append(QStringLiteral("%1: %2 (the disc of the last start)").arg(letter, remembered.path));
}

void addOpticalDriveWithTheDisc(Result &result, const QStringList &devices, const QByteArray &mountsTable)
{
    if (devices.isEmpty() || someDriveHoldsTheDisc(result))
        return;
    DriveScan scan = scanOpticalDrives(devices, mountsTable);
    // Stored before the checks below, so the reasons are kept even when no drive holds the disc or
    // no letter is left.
    result.opticalDriveNotes = scan.notes;
    const QChar letter = result.drives.firstFree(QLatin1Char('d'));
    if (!scan.disc || letter.isNull())
        return;
    result.drives.map(letter, scan.disc);
    result.descriptions.append(QStringLiteral("%1: %2").arg(letter, scan.device));
}

} // namespace tuxelan::DriveSetup
