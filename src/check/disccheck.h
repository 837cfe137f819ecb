#pragma once

#include "catalog/coursefiles.h"
#include "core/scramble.h"
#include "media/mediaprobe.h"

#include <QChar>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tuxelan {

class FileServices;

// The disc check: reads every file the course names from the disc's drive once and says
// of each whether it is there, can be read to its end and decodes (a picture after
// descrambling, the first pictures and samples of a clip or sound). Which chapters the
// disc holds comes from its chapter markers; the files of chapters it does not hold are
// on the other disc and are not looked for.
class DiscCheck {
public:
    enum class Status { Ok, Missing, Unreadable, Undecodable };
    enum class KeySource { Configured, Inferred, BuiltIn };

    struct Input {
        QChar letter;           // the drive that holds the disc
        QString drive;          // what it stands for, for the report
        std::optional<ScrambleKey> configuredKey;
        QString configuredIn;   // the file the key was set in
        // Decodes clips and sounds; null when the media module is not there, and then
        // `noProbe` says why: clips and sounds are read but not decoded.
        MediaProbeFunction probe = nullptr;
        QString noProbe;
    };

    struct Marker {
        QString tail;
        int firstChapter = 0;
        int lastChapter = 0;
        bool present = false;
    };

    struct File {
        catalog::CourseFile file;
        Status status = Status::Ok;
        QString reason;   // for what is not Ok
        qint64 bytes = 0; // read
    };

    struct Result {
        QChar letter;
        QString drive;
        QList<Marker> markers;
        QList<int> chapters;          // on the disc, ascending
        ScrambleKey key = 0;
        KeySource keySource = KeySource::BuiltIn;
        QString keyFrom;              // the tail it was inferred from, or the settings file
        QString noProbe;
        QList<File> files;            // shared files, then the chapters on the disc
        qint64 bytes = 0;

        int count(Status status) const;
        int count(Status status, int chapter) const;
        int filesOf(int chapter) const;
        // Every file of the chapters on the disc is there and readable (and it holds one).
        bool complete() const { return !chapters.isEmpty() && count(Status::Ok) == files.size(); }
        // The line a user can act on, last of the report.
        QString verdict() const;
        // 0 when every file is there and readable, 1 when not.
        int exitStatus() const { return complete() ? 0 : 1; }
    };

    // Called after each file: files done of all, bytes read of all.
    using Progress = std::function<void(int done, int total, qint64 bytesDone, qint64 bytesTotal)>;

    static Result run(const FileServices &files, const Input &input, const Progress &progress = {});

    // The chapter markers, in order: the first disc's (chapters 1 to 5), the second's (6 to 8).
    static QList<Marker> markers();
    static QString statusName(Status status);
    static QString kindName(catalog::FileKind kind);
};

} // namespace tuxelan
