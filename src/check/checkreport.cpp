/*
 * Renders a finished DiscCheck::Result as text or JSON without touching the disc. Both forms take
 * the same path: drive, markers and key, then one group for the shared files and one for each
 * chapter on the disc, listing only files whose status is not Ok, and the verdict near or at the
 * end. The small helpers above them keep the key's spelling and the group order the same in both.
 */
#include "check/checkreport.h"

#include "core/disclocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tuxelan::CheckReport {

namespace {

using Status = DiscCheck::Status;

// Pads to four upper-case hex digits: 0x2f becomes "2F", then "002F", and prints as 0x002F. The
// prefix is added last, so its x stays in lower case.
QString keyText(ScrambleKey key)
{
    return QStringLiteral("0x") + QString::number(key, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The switch has no default, so a compiler can warn when a new source lacks a name here.
QString keySourceName(DiscCheck::KeySource source)
{
    switch (source) {
    case DiscCheck::KeySource::Configured: return QStringLiteral("configured");
    case DiscCheck::KeySource::Inferred: return QStringLiteral("inferred");
    case DiscCheck::KeySource::BuiltIn: return QStringLiteral("built-in");
    }
    return {};
}

// What keyFrom holds depends on the source: the settings file for a configured key, the picture
// that gave it for an inferred one. The built-in key has no origin to name.
QString keyLine(const DiscCheck::Result &result)
{
    switch (result.keySource) {
    case DiscCheck::KeySource::Configured:
        return QStringLiteral("%1, set in %2").arg(keyText(result.key), shownOnTheDisc(result.keyFrom));
    case DiscCheck::KeySource::Inferred:
        return QStringLiteral("%1, inferred from %2").arg(keyText(result.key), shownOnTheDisc(result.keyFrom));
    case DiscCheck::KeySource::BuiltIn:
        return QStringLiteral("%1, the built-in key: none of the disc's known pictures gave its own").arg(keyText(result.key));
    }
    return {};
}

QString groupName(int chapter)
{
    return chapter == 0 ? QStringLiteral("Shared files") : QStringLiteral("Chapter %1").arg(chapter);
}

// Group 0, the shared files, comes first even when the disc holds no chapter. For a disc with
// chapters 1 to 5 this gives 0, 1, 2, 3, 4, 5; chapters that are not on it get no group.
QList<int> groups(const DiscCheck::Result &result)
{
    QList<int> list{0};
    list += result.chapters;
    return list;
}

} // namespace

QString text(const DiscCheck::Result &result)
{
    QString out;
    out += QStringLiteral("Disc:        %1: %2\n").arg(result.letter, result.drive);
    QStringList markerLines;
    for (const DiscCheck::Marker &marker : result.markers)
        markerLines << QStringLiteral("chapters %1-%2 %3 (%4)")
                           .arg(marker.firstChapter)
                           .arg(marker.lastChapter)
                           .arg(marker.present ? QStringLiteral("on it") : QStringLiteral("not on it"))
                           .arg(shownOnTheDisc(marker.tail));
    // The 13 spaces match the width of the "Chapters:" label with its padding, so the second
    // marker lines up under the first.
    out += QStringLiteral("Chapters:    %1\n").arg(markerLines.join(QLatin1String("\n             ")));
    out += QStringLiteral("Key:         %1\n").arg(keyLine(result));
    if (!result.noProbe.isEmpty())
        out += QStringLiteral("Media:       clips and sounds were read but not decoded: %1\n").arg(result.noProbe);
    out += QStringLiteral("Files:       %1 files, %2 MB read\n\n").arg(result.files.size()).arg(result.bytes / 1e6, 0, 'f', 1);
    for (const int chapter : groups(result)) {
        const int files = result.filesOf(chapter);
        // Counts every status other than Ok together: of 40 files with 38 Ok, the line says "2
        // with faults".
        const int bad = files - result.count(Status::Ok, chapter);
        out += QStringLiteral("%1: %2 files, %3\n")
                   .arg(groupName(chapter))
                   .arg(files)
                   .arg(bad == 0 ? QStringLiteral("all present and readable") : QStringLiteral("%1 with faults").arg(bad));
        // Goes through the whole list once for each group, so files keep the order of the result
        // within their group.
        for (const DiscCheck::File &file : result.files) {
            if (file.file.chapter != chapter || file.status == Status::Ok)
                continue;
            // The width of -13 pads on the right to the length of "not decodable", the longest
            // status name, so the paths form a column.
            out += QStringLiteral("  %1 %2").arg(DiscCheck::statusName(file.status), -13).arg(shownOnTheDisc(file.file.tail));
            if (!file.reason.isEmpty())
                out += QStringLiteral(": ") + file.reason;
            out += QLatin1Char('\n');
        }
    }
    // Has to come after the groups: with faults the verdict ends in "see above", which points at
    // the lists just written.
    out += QLatin1Char('\n') + result.verdict() + QLatin1Char('\n');
    return out;
}

QByteArray json(const DiscCheck::Result &result)
{
    QJsonObject document;
    document[QStringLiteral("drive")] = QString(result.letter);
    document[QStringLiteral("disc")] = result.drive;
    QJsonArray markers;
    for (const DiscCheck::Marker &marker : result.markers)
        markers.append(QJsonObject{{QStringLiteral("path"), shownOnTheDisc(marker.tail)},
                                   {QStringLiteral("firstChapter"), marker.firstChapter},
                                   {QStringLiteral("lastChapter"), marker.lastChapter},
                                   {QStringLiteral("present"), marker.present}});
    document[QStringLiteral("markers")] = markers;
    QJsonArray chapters;
    for (const int chapter : result.chapters)
        chapters.append(chapter);
    document[QStringLiteral("chapters")] = chapters;
    QJsonObject key{{QStringLiteral("value"), keyText(result.key)}, {QStringLiteral("source"), keySourceName(result.keySource)}};
    // Left out when no file or setting gave the key, so a reader must treat "from" as optional.
    if (!result.keyFrom.isEmpty())
        key[QStringLiteral("from")] = result.keyFrom;
    document[QStringLiteral("scrambleKey")] = key;
    // False means clips and sounds were only read, and a file of those kinds without a fault has
    // not been shown to decode. The reason is added only in that case.
    document[QStringLiteral("mediaDecoded")] = result.noProbe.isEmpty();
    if (!result.noProbe.isEmpty())
        document[QStringLiteral("mediaNotDecodedBecause")] = result.noProbe;
    QJsonArray groupArray;
    for (const int chapter : groups(result)) {
        QJsonArray faults;
        for (const DiscCheck::File &file : result.files) {
            if (file.file.chapter != chapter || file.status == Status::Ok)
                continue;
            QJsonObject fault{{QStringLiteral("path"), shownOnTheDisc(file.file.tail)},
                              {QStringLiteral("kind"), DiscCheck::kindName(file.file.kind)},
                              {QStringLiteral("status"), DiscCheck::statusName(file.status)}};
            if (!file.reason.isEmpty())
                fault[QStringLiteral("reason")] = file.reason;
            faults.append(fault);
        }
        // The three counts split up by status the same files that "faults" lists one by one. A
        // group without faults is still written, with an empty array.
        groupArray.append(QJsonObject{{QStringLiteral("chapter"), chapter},
                                      {QStringLiteral("files"), result.filesOf(chapter)},
                                      {QStringLiteral("missing"), result.count(Status::Missing, chapter)},
                                      {QStringLiteral("unreadable"), result.count(Status::Unreadable, chapter)},
                                      {QStringLiteral("undecodable"), result.count(Status::Undecodable, chapter)},
                                      {QStringLiteral("faults"), faults}});
    }
    document[QStringLiteral("groups")] = groupArray;
    document[QStringLiteral("files")] = int(result.files.size());
    // JSON numbers are doubles in Qt's interface here, which hold whole byte counts exactly up to
    // 2^53.
    document[QStringLiteral("bytes")] = double(result.bytes);
    document[QStringLiteral("complete")] = result.complete();
    document[QStringLiteral("verdict")] = result.verdict();
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace tuxelan::CheckReport
