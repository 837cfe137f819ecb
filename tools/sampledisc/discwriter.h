#pragma once

#include "sampledisc/filelist.h"
#include "sampledisc/samplekey.h"

#include <QString>

namespace sampledisc {

// What a run wrote.
struct DiscSummary {
    int files = 0;
    qint64 bytes = 0;
    double seconds = 0;
};

// Writes the whole sample disc: every entry of the file list, spread over the
// threads of the global pool, then the ".complete" marker. `replace` builds the disc
// beside the target directory and swaps it in, so that a reader never sees half a
// disc and an interrupted run leaves the old one in place.
class DiscWriter {
public:
    explicit DiscWriter(FileList list, tuxelan::ScrambleKey key = kSampleScrambleKey);

    // Name of the marker written last into the disc root.
    static QString completeMarker() { return QStringLiteral(".complete"); }

    // Writes the disc into `dir`, which must exist and be empty.
    bool writeInto(const QString &dir, DiscSummary *summary, QString *error) const;

    // Replaces `dir` with a freshly written disc. Refuses a `dir` that exists, is not
    // empty and holds no ".complete" marker: that is not an earlier sample disc.
    bool replace(const QString &dir, DiscSummary *summary, QString *error) const;

private:
    bool makeDirectories(const QString &dir, QString *error) const;

    FileList m_list;
    tuxelan::ScrambleKey m_key;
};

} // namespace sampledisc
