/*
 * Finds the copy of the course that a user's path points to. A candidate counts only when the
 * marker file is found through a DiscRoot, so folders and images pass the same test. Opening tries
 * the path itself, then its close neighbours, and yields either a root or a sentence saying why
 * not; the hint for paths that lie too deep searches upwards instead.
 */
#include "disc/discchoice.h"

#include "core/disclocator.h"
#include "disc/directoryroot.h"
#include "disc/imageroot.h"

#include <QDir>
#include <QFileInfo>

namespace tuxelan::DiscChoice {

namespace {

QStringList markerComponents()
{
    // Drops the first two characters and splits the rest at backslashes, because probe() takes
    // names one by one: temp, map, song.jpg.
    return kDiscMarkerTail.mid(2).split(QLatin1Char('\\'));
}

bool folderHoldsTheCourse(const QString &folder)
{
    DirectoryRoot root(folder);
    return holdsTheCourse(root);
}

// How far up from a file a copy of the disc is looked for.
constexpr int kDeepestInside = 6;

} // namespace

QString markerForMessages()
{
    return shownOnTheDisc(kDiscMarkerTail);
}

bool holdsTheCourse(DiscRoot &root)
{
    // A marker that is there but unreadable counts as missing.
    return root.probe(markerComponents()) == Presence::Present;
}

Opened open(const QString &path)
{
    const QFileInfo info(path);
    Opened result;
    // Set even when opening fails, so callers must test root, not path.
    result.path = info.absoluteFilePath();
    if (!info.exists()) {
        result.problem = QStringLiteral("%1: there is no such file or folder").arg(path);
        return result;
    }
    if (!info.isDir()) {
        QString why;
        auto image = ImageRoot::open(result.path, &why);
        if (!image)
            result.problem = QStringLiteral("%1 is not a disc image that can be read (%2)").arg(path, why);
        else if (!holdsTheCourse(*image))
            result.problem = QStringLiteral("%1 is a disc image, but not of the course: it has no %2")
                                 .arg(path, markerForMessages());
        else
            result.root = std::move(image);
        return result;
    }
    QString folder = result.path;
    if (!folderHoldsTheCourse(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        QStringList copies;
        // The marker's path starts at the folder above temp, so temp itself fails the test and its
        // parent is tried.
        if (info.fileName().compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0 && folderHoldsTheCourse(parent)) {
            copies << parent;
        } else {
            const QDir dir(folder);
            for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                if (folderHoldsTheCourse(dir.filePath(name)))
                    copies << dir.filePath(name);
        }
        // Two copies are refused rather than one being picked by name order.
        if (copies.size() != 1) {
            result.problem = copies.isEmpty()
                ? QStringLiteral("%1 does not hold the course: there is no %2 in it").arg(path, markerForMessages())
                : QStringLiteral("%1 holds %2 copies of the course (%3): choose one of them")
                      .arg(path)
                      .arg(copies.size())
                      .arg(copies.join(QStringLiteral(", ")));
            return result;
        }
        folder = copies.front();
    }
    result.path = folder;
    // Not writable by default, so writeFile() and remove() refuse on it.
    result.root = std::make_shared<DirectoryRoot>(folder);
    return result;
}

QString deeperHint(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        return {};
    QString folder = info.absolutePath();
    // For /d/temp/map/song.jpg this tries /d/temp/map, /d/temp, then finds /d.
    for (int up = 0; up < kDeepestInside && !folder.isEmpty(); ++up) {
        if (folderHoldsTheCourse(folder))
            return QStringLiteral("%1 lies inside the disc; give the folder that holds temp: %2").arg(path, folder);
        const QString parent = QFileInfo(folder).absolutePath();
        // The file system's root is its own parent, which ends the climb early.
        if (parent == folder)
            break;
        folder = parent;
    }
    return {};
}

} // namespace tuxelan::DiscChoice
