#pragma once

#include "sampledisc/fileentry.h"
#include "sampledisc/spellingrules.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sampledisc {

// The parsed list of every file on the sample disc (files.txt, with the spelling
// table applied), built into the tool as a resource. The generator writes exactly
// these files; tests check the generated disc against them.
class FileList {
public:
    // The built-in list. On a fault in the data (which a test catches) the list is
    // empty and `error` says why.
    static FileList load(QString *error = nullptr);

    // Parses a list and a spelling table given as text. Fails on an unknown kind, a
    // malformed size, a bad range, or two entries that name the same file or spell
    // one directory in two ways on the disc (both ignoring letter case).
    static bool parse(const QString &listText, const QString &spellingText, FileList *out,
                      QString *error);

    const QList<FileEntry> &entries() const { return m_entries; }

    // The entry of a program-spelled path, matched ignoring letter case; null if none.
    const FileEntry *find(const QString &programPath) const;

    // The disc-side spelling of any program-spelled path, in the list or not.
    QString toDiscPath(const QString &programPath) const
    {
        return m_spelling.toDiscPath(programPath);
    }

    const SpellingRules &spelling() const { return m_spelling; }

private:
    static bool parseKind(const QString &text, FileEntry *entry);
    static bool parseSize(const QString &text, FileEntry *entry);
    bool checkSpelling(QString *error) const;

    QList<FileEntry> m_entries;
    QHash<QString, qsizetype> m_byFoldedPath; // lower-case program path -> index
    SpellingRules m_spelling;
};

} // namespace sampledisc
