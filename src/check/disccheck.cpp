/*
 * Reads every course file that should be on the disc and tries to decode it. DiscCheck::run()
 * works in stages, each using the last: the markers tell which chapters to expect, the key is
 * settled for scrambled pictures, sizes are collected for the progress, and then each file is
 * looked up, read in pieces and passed to decodingFault(). Each file ends with one status and
 * perhaps a reason, and the Result's counts and verdict() are worked out from those on demand.
 */
#include "check/disccheck.h"

#include "core/appstate.h"
#include "core/descrambler.h"
#include "core/disclocator.h"
#include "core/fileservices.h"
#include "course/coursedata.h"
#include "pictures/cursorfile.h"
#include "pictures/picturefile.h"

#include <QBuffer>

namespace tuxelan {

namespace {

using catalog::FileKind;
using Status = DiscCheck::Status;

// Read in pieces, so that the progress moves during a long clip on a slow drive.
constexpr qint64 kPiece = 1024 * 1024;
// Enough of a clip or sound to know that it decodes.
constexpr int kProbePictures = 2;
constexpr qint64 kProbeAudioUs = 200'000;

QString hex(ScrambleKey key)
{
    return QStringLiteral("0x") + QString::number(key, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Why a file that was read whole does not decode; empty when it does.
QString decodingFault(const QByteArray &bytes, FileKind kind, ScrambleKey key, const DiscCheck::Input &input)
{
    // Called only for bytes read without an error. The text returned becomes the file's reason in
    // the report, so an empty string has to mean "no fault".
    switch (kind) {
    case FileKind::Picture:
        return PictureFile::decodeConfined(bytes).isNull() ? QStringLiteral("not a JPEG or BMP picture that decodes") : QString();
    case FileKind::ScrambledPicture: {
        // The masks are applied in place, so they work on a copy and leave the caller's bytes
        // alone.
        QByteArray plain = bytes;
        applyScrambleMasks(plain, key);
        return PictureFile::decodeConfined(plain).isNull()
                   ? QStringLiteral("not a picture that decodes after descrambling with the key %1").arg(hex(key))
                   : QString();
    }
    case FileKind::Cursor:
        return CursorFile::decodeConfined(bytes) ? QString() : QStringLiteral("not a cursor file that can be read");
    case FileKind::Clip:
    case FileKind::Sound: {
        // Without a media probe, a clip or sound that was read passes; the report says through
        // noProbe that it was not decoded.
        if (!input.probe)
            return {};
        const bool clip = kind == FileKind::Clip;
        // QBuffer wants a byte array that is not const. Both copy and buffer have to live until
        // the probe returns.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        MediaProbe probe;
        input.probe(&buffer, clip ? MediaType::AviVideo : MediaType::WaveAudio, kProbePictures, kProbeAudioUs, &probe);
        if (!probe.opened)
            return clip ? QStringLiteral("not an AVI clip that opens") : QStringLiteral("not a WAV sound that opens");
        // A file that opens but declares nothing and yields nothing is accepted, so this test has
        // to come before those for pictures and samples.
        if (probe.declaresNothing && probe.pictures == 0 && probe.audioUs == 0)
            return {};
        if (clip && probe.hasVideo && probe.pictures == 0)
            return QStringLiteral("its first pictures do not decode");
        // Silence is a fault for a sound, or for a clip without video. A clip whose pictures
        // decode passes even if its audio gave no samples.
        if (probe.hasAudio && probe.audioUs == 0 && (!clip || !probe.hasVideo))
            return QStringLiteral("its first samples do not decode");
        return {};
    }
    }
    return {};
}

QString rangeText(int first, int last)
{
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
}

// "1-5", "1-3, 6-8".
QString chaptersText(const QList<int> &chapters)
{
    QStringList parts;
    // Extends j while the next chapter follows directly. For 1, 2, 3, 6, 7, 8 the first run stops
    // at index 2 and gives "1-3"; i moves to 3, and the second run gives "6-8". The list must be
    // in ascending order.
    for (qsizetype i = 0; i < chapters.size();) {
        qsizetype j = i;
        while (j + 1 < chapters.size() && chapters.at(j + 1) == chapters.at(j) + 1)
            ++j;
        parts << rangeText(chapters.at(i), chapters.at(j));
        i = j + 1;
    }
    return parts.join(QLatin1String(", "));
}

QString plural(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

// Each marker stands for one disc of the course and the chapters on it. Present is false here and
// is filled in by run(); verdict() uses only the two tails, by index.
QList<DiscCheck::Marker> DiscCheck::markers()
{
    return {{QStringLiteral(R"(:\temp\disk1\map\dx5\01-1.bmw)"), 1, 5, false},
            {QStringLiteral(R"(:\temp\Disk6\map\1-01.song)"), 6, 8, false}};
}

QString DiscCheck::statusName(Status status)
{
    switch (status) {
    case Status::Ok: return QStringLiteral("ok");
    case Status::Missing: return QStringLiteral("missing");
    case Status::Unreadable: return QStringLiteral("unreadable");
    case Status::Undecodable: return QStringLiteral("not decodable");
    }
    return {};
}

QString DiscCheck::kindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Picture: return QStringLiteral("picture");
    case FileKind::ScrambledPicture: return QStringLiteral("scrambled picture");
    case FileKind::Cursor: return QStringLiteral("cursor");
    case FileKind::Clip: return QStringLiteral("clip");
    case FileKind::Sound: return QStringLiteral("sound");
    }
    return {};
}

int DiscCheck::Result::count(Status status) const
{
    return int(std::count_if(files.begin(), files.end(), [&](const File &f) { return f.status == status; }));
}

int DiscCheck::Result::count(Status status, int chapter) const
{
    return int(std::count_if(files.begin(), files.end(),
                             [&](const File &f) { return f.status == status && f.file.chapter == chapter; }));
}

int DiscCheck::Result::filesOf(int chapter) const
{
    return int(std::count_if(files.begin(), files.end(), [&](const File &f) { return f.file.chapter == chapter; }));
}

QString DiscCheck::Result::verdict() const
{
    // Tested before complete(): with no chapter found only the shared files were checked, and
    // their being in order says nothing about the course.
    if (chapters.isEmpty())
        return QStringLiteral("the disc holds no chapter: neither chapter marker (%1, %2) is on it")
            .arg(shownOnTheDisc(DiscCheck::markers().at(0).tail), shownOnTheDisc(DiscCheck::markers().at(1).tail));
    if (complete()) {
        QString line = QStringLiteral("all %1 files of chapters %2 are present and readable")
                           .arg(files.size())
                           .arg(chaptersText(chapters));
        // With chapters 1 to 5 on this disc, 6, 7 and 8 are collected and the line ends in
        // "(chapters 6-8 are on the other disc)".
        QList<int> elsewhere;
        for (int chapter = 1; chapter <= 8; ++chapter)
            if (!chapters.contains(chapter))
                elsewhere << chapter;
        if (!elsewhere.isEmpty())
            line += QStringLiteral(" (chapters %1 are on the other disc)").arg(chaptersText(elsewhere));
        return line;
    }
    QStringList groups;
    // Starts at 0 to take in the shared files. One lost shared file and two unreadable ones in
    // chapter 3 give "shared files: 1 file missing; chapter 3: 2 files unreadable, see above".
    for (int chapter = 0; chapter <= 8; ++chapter) {
        QStringList faults;
        if (const int n = count(Status::Missing, chapter))
            faults << plural(n, "file missing", "files missing");
        if (const int n = count(Status::Unreadable, chapter))
            faults << plural(n, "file unreadable", "files unreadable");
        if (const int n = count(Status::Undecodable, chapter))
            faults << plural(n, "file not decodable", "files not decodable");
        if (faults.isEmpty())
            continue;
        const QString where = chapter == 0 ? QStringLiteral("shared files") : QStringLiteral("chapter %1").arg(chapter);
        groups << where + QStringLiteral(": ") + faults.join(QLatin1String(", "));
    }
    return groups.join(QLatin1String("; ")) + QStringLiteral(", see above");
}

DiscCheck::Result DiscCheck::run(const FileServices &files, const Input &input, const Progress &progress)
{
    Result result;
    result.letter = input.letter;
    result.drive = input.drive;
    result.noProbe = input.probe ? QString() : input.noProbe;
    AppState state;
    // A state of its own, set to the drive being checked, so that the paths built below lead to
    // that drive.
    state.DiscDrive = QString(input.letter);

    result.markers = markers();
    for (Marker &marker : result.markers) {
        // Only a marker reported as Present adds its chapters, and those decide which files are
        // checked at all.
        marker.present = files.exists(DiscPath(state, marker.tail)) == Presence::Present;
        if (marker.present)
            for (int chapter = marker.firstChapter; chapter <= marker.lastChapter; ++chapter)
                result.chapters << chapter;
    }

    // The key as the program settles it at start: the user's, else the disc's own.
    const Descrambler descrambler(files);
    if (input.configuredKey) {
        result.key = *input.configuredKey;
        result.keySource = KeySource::Configured;
        result.keyFrom = input.configuredIn;
    } else {
        // The default stays in force unless a candidate below gives a key.
        result.key = kDefaultScrambleKey;
        for (const QString &candidate : CourseData::keyCandidates(state)) {
            // A key of 0 means that the picture gave none. Candidates are tried one at a time, so
            // that keyFrom can name the one that worked, and the first success ends the search.
            if (const ScrambleKey key = descrambler.inferKey({candidate}); key != 0) {
                result.key = key;
                result.keySource = KeySource::Inferred;
                result.keyFrom = candidate.mid(3); // the tail, without the drive
                break;
            }
        }
    }

    // What there is to read, so that the progress can say how much is left.
    QList<qint64> sizes;
    for (const catalog::CourseFile &file : catalog::courseFiles()) {
        // Files of chapters on the other disc are left out entirely, not reported as missing.
        if (file.chapter != 0 && !result.chapters.contains(file.chapter))
            continue;
        // Starts as Ok and stays so unless a step below finds a fault. Each entry here gets one in
        // sizes too, 0 when the file does not open, because the main loop reads both lists by the
        // same index.
        result.files.append({file, Status::Ok, {}, 0});
        const auto device = files.openRead(DiscPath(state, file.tail));
        sizes << (device ? device->size() : 0);
    }
    qint64 total = 0;
    for (const qint64 size : sizes)
        total += size;

    qint64 done = 0;
    for (qsizetype i = 0; i < result.files.size(); ++i) {
        File &checked = result.files[i];
        const QString path = DiscPath(state, checked.file.tail);
        // Absence and an unreadable directory are kept apart, so a read problem is not reported as
        // a missing file.
        const Presence presence = files.exists(path);
        if (presence == Presence::Absent) {
            checked.status = Status::Missing;
        } else if (presence == Presence::Unreadable) {
            checked.status = Status::Unreadable;
            checked.reason = QStringLiteral("its directory cannot be read");
        } else if (const auto device = files.openRead(path); !device) {
            checked.status = Status::Unreadable;
            checked.reason = QStringLiteral("cannot be opened (a damaged or cut-off image, or a read error)");
        } else {
            const qint64 size = device->size();
            QByteArray bytes;
            // Reserves room once to spare regrowing for each piece, but never more than the read
            // limit, whatever size the device states.
            bytes.reserve(qsizetype(std::min(size, FileServices::kReadLimit)));
            bool failed = false;
            while (bytes.size() < size && bytes.size() < FileServices::kReadLimit) {
                // A file of 2.5 MiB comes in reads of 1, 1 and 0.5 MiB, with progress after each.
                const QByteArray piece = device->read(std::min(kPiece, size - bytes.size()));
                // Nothing returned before the stated size is reached means that the read failed;
                // without the break the loop would not end.
                if (piece.isEmpty()) {
                    failed = true;
                    break;
                }
                bytes += piece;
                if (progress)
                    progress(int(i), int(result.files.size()), done + bytes.size(), total);
            }
            checked.bytes = bytes.size();
            // A failed read is settled first, so a file that broke off counts as unreadable and
            // its partial bytes are not decoded.
            if (failed) {
                checked.status = Status::Unreadable;
                checked.reason = QStringLiteral("a read error after %1 of %2 bytes").arg(bytes.size()).arg(size);
            } else if (const QString fault = decodingFault(bytes, checked.file.kind, result.key, input); !fault.isEmpty()) {
                checked.status = Status::Undecodable;
                checked.reason = fault;
            }
        }
        // Adds the size expected, not the bytes read, so the progress still reaches the total
        // after a failure. A 10 MB file that breaks off at 3 MB moves done by 10 but result.bytes
        // by 3.
        done += sizes.at(i);
        result.bytes += checked.bytes;
        if (progress)
            progress(int(i + 1), int(result.files.size()), done, total);
    }
    return result;
}

} // namespace tuxelan
