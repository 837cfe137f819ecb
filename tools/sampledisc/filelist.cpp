/*
 * Reads the two text resources and turns them into a checked list of entries that can be looked up
 * by path without regard to case. load fetches the texts and parse does the work: each list line
 * yields one prototype entry, which is copied for every path its pattern expands to. The disc path
 * comes from the spelling rules, so these are parsed before any line. checkSpelling runs last
 * because it compares entries with each other, and the caller's list is assigned only when all of
 * this has succeeded.
 */
#include "sampledisc/filelist.h"

#include "sampledisc/pathpattern.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The list is compiled into this static library; its resource initialiser must be
// referenced, or the linker drops it. Q_INIT_RESOURCE only works outside namespaces.
static void initListResources()
{
    // The name is that of the resource collection. Calling this more than once does no harm, so
    // load need not remember whether it has run.
    Q_INIT_RESOURCE(sampledisc);
}

namespace sampledisc {

namespace {

QString readResource(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        // An empty result is ambiguous, since an empty file gives one too; callers must look at
        // the error text to tell the two apart.
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The file name extensions each kind may carry, so that a slip in either column of
// the list shows up.
bool extensionFits(const FileEntry &entry)
{
    const QString name = entry.programPath.toLower();
    switch (entry.kind) {
    case FileKind::Cursor:
        return name.endsWith(QLatin1String(".cur"));
    case FileKind::Picture:
        return name.endsWith(entry.format == PictureFormat::Bmp ? QLatin1String(".bmp")
                                                                : QLatin1String(".jpg"));
    case FileKind::Button:
        return name.endsWith(QLatin1String(".jpg"));
    // Either extension goes with either picture format, as the scrambled name does not show what
    // is inside.
    case FileKind::Scrambled:
        return name.endsWith(QLatin1String(".song")) || name.endsWith(QLatin1String(".bmw"));
    case FileKind::Clip:
        return name.endsWith(QLatin1String(".avi"));
    case FileKind::Sound:
        return name.endsWith(QLatin1String(".wav"));
    }
    return false;
}

} // namespace

// Splits a kind such as "wav/ima/speech" at the slashes and picks a branch by its first word and
// the number of parts. On false the entry may already be partly filled, so the caller has to drop
// it.
bool FileList::parseKind(const QString &text, FileEntry *entry)
{
    entry->kindText = text;
    const QStringList parts = text.split(QLatin1Char('/'));
    // Splitting gives at least one part even for an empty text, so first() has something to
    // return.
    const QString &head = parts.first();
    if (parts.size() == 1 && head == QLatin1String("cursor")) {
        entry->kind = FileKind::Cursor;
        return true;
    }
    if (parts.size() == 1 && (head == QLatin1String("jpeg") || head == QLatin1String("bmp"))) {
        entry->kind = FileKind::Picture;
        entry->format = head == QLatin1String("bmp") ? PictureFormat::Bmp : PictureFormat::Jpeg;
        return true;
    }
    if (head == QLatin1String("button") && parts.size() <= 2) {
        entry->kind = FileKind::Button;
        // value() gives an empty string when there is no second part, so plain "button" means the
        // label look.
        const QString look = parts.value(1);
        if (look.isEmpty())
            entry->look = ButtonLook::Label;
        else if (look == QLatin1String("note"))
            entry->look = ButtonLook::MusicOn;
        else if (look == QLatin1String("note-off"))
            entry->look = ButtonLook::MusicOff;
        else
            return false;
        return true;
    }
    if (head == QLatin1String("scrambled") && parts.size() == 2) {
        entry->kind = FileKind::Scrambled;
        if (parts.at(1) == QLatin1String("jpeg"))
            entry->format = PictureFormat::Jpeg;
        else if (parts.at(1) == QLatin1String("bmp"))
            entry->format = PictureFormat::Bmp;
        else
            return false;
        return true;
    }
    if (head == QLatin1String("avi") && parts.size() == 2) {
        entry->kind = FileKind::Clip;
        // For example, "avi/cinepak+pcm8" gives the codec "cinepak" and the sound "pcm8". Without
        // a plus sign there is one part and clipSound keeps its default, None.
        const QStringList codecAndSound = parts.at(1).split(QLatin1Char('+'));
        static const QHash<QString, ClipCodec> codecs{
            {QStringLiteral("cinepak"), ClipCodec::Cinepak},
            {QStringLiteral("msvideo1"), ClipCodec::MsVideo1},
            {QStringLiteral("mjpeg"), ClipCodec::Mjpeg},
            {QStringLiteral("msrle"), ClipCodec::MsRle},
            {QStringLiteral("raw"), ClipCodec::Raw}};
        static const QHash<QString, ClipSound> sounds{{QStringLiteral("pcm8"), ClipSound::Pcm8},
                                                      {QStringLiteral("pcm16"), ClipSound::Pcm16}};
        if (codecAndSound.size() > 2 || !codecs.contains(codecAndSound.first()))
            return false;
        entry->clipCodec = codecs.value(codecAndSound.first());
        if (codecAndSound.size() == 2) {
            // MS RLE clips are coded here, without a sound track.
            if (!sounds.contains(codecAndSound.at(1)) || entry->clipCodec == ClipCodec::MsRle)
                return false;
            entry->clipSound = sounds.value(codecAndSound.at(1));
        }
        return true;
    }
    if (head == QLatin1String("wav") && parts.size() == 3) {
        entry->kind = FileKind::Sound;
        static const QHash<QString, SoundCodec> codecs{
            {QStringLiteral("u8"), SoundCodec::PcmU8},
            {QStringLiteral("s16"), SoundCodec::PcmS16},
            {QStringLiteral("ima"), SoundCodec::ImaAdpcm},
            {QStringLiteral("ms"), SoundCodec::MsAdpcm}};
        static const QHash<QString, SoundStyle> styles{
            {QStringLiteral("melody"), SoundStyle::Melody},
            {QStringLiteral("speech"), SoundStyle::Speech},
            {QStringLiteral("chime"), SoundStyle::Chime}};
        // Both words are checked before either is stored, because value() would quietly return a
        // default for an unknown key.
        if (!codecs.contains(parts.at(1)) || !styles.contains(parts.at(2)))
            return false;
        entry->soundCodec = codecs.value(parts.at(1));
        entry->soundStyle = styles.value(parts.at(2));
        return true;
    }
    return false;
}

// The meaning of the column depends on entry->kind, so parseKind must have run first: a sound
// wants a length such as "2.5s", everything else, the cursor included, wants a box such as
// "640x480".
bool FileList::parseSize(const QString &text, FileEntry *entry)
{
    if (entry->kind == FileKind::Sound) {
        bool ok = false;
        // A missing "s" leaves ok false and so fails below. The upper bound of 60 seconds is
        // inclusive.
        entry->seconds = text.endsWith(QLatin1Char('s')) ? text.chopped(1).toDouble(&ok) : 0;
        return ok && entry->seconds > 0 && entry->seconds <= 60;
    }
    static const QRegularExpression boxPattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = boxPattern.match(text);
    if (!match.hasMatch())
        return false;
    // A number too large for an int converts to 0, so the test for positive sides rejects it as
    // well. Boxes up to and including 800x600 pass.
    entry->size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    return entry->size.width() > 0 && entry->size.height() > 0 && entry->size.width() <= 800
           && entry->size.height() <= 600;
}

bool FileList::checkSpelling(QString *error) const
{
    // Every directory must have one spelling on the disc, or the disc would hold two
    // directories that the program cannot tell apart.
    QHash<QString, QString> spellingOf; // folded prefix -> disc spelling
    for (const FileEntry &entry : m_entries) {
        const QStringList components = entry.discPath.split(QLatin1Char('\\'));
        QString prefix;
        for (const QString &component : components) {
            // Compares growing prefixes, not single names: "Pics\a.jpg" records "Pics" and then
            // "Pics\a.jpg". A later "PICS\b.jpg" folds to the known "pics", differs from "Pics"
            // and fails at its first component.
            prefix += (prefix.isEmpty() ? QString() : QStringLiteral("\\")) + component;
            const QString folded = prefix.toLower();
            const auto known = spellingOf.constFind(folded);
            if (known == spellingOf.constEnd()) {
                spellingOf.insert(folded, prefix);
            } else if (*known != prefix) {
                *error = QStringLiteral("line %1: %2 is spelled %3 elsewhere on the disc; add a "
                                        "spelling rule")
                             .arg(entry.line)
                             .arg(prefix, *known);
                return false;
            }
        }
    }
    return true;
}

// Stops at the first error. Everything is gathered in a local list, so on failure the caller's
// object keeps its former content.
bool FileList::parse(const QString &listText, const QString &spellingText, FileList *out,
                     QString *error)
{
    FileList list;
    if (!SpellingRules::parse(spellingText, &list.m_spelling, error))
        return false;

    // The first three columns cannot hold spaces, while the role takes the rest of the line, so
    // "a.jpg jpeg 640x480 Title page" has the role "Title page".
    static const QRegularExpression columnsPattern(
        QStringLiteral("^(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S.*)$"));
    const QStringList lines = listText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i + 1);
        // Trimming also removes the carriage return of a list with Windows line ends. Skipped
        // lines still count, so the numbers in messages match the text file.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The result is always false, so a caller can set the message and leave parse in one
        // statement.
        auto fail = [&](const QString &why) {
            *error = QStringLiteral("file list line %1: %2").arg(lineNumber).arg(why);
            return false;
        };
        const QRegularExpressionMatch columns = columnsPattern.match(line);
        if (!columns.hasMatch())
            return fail(QStringLiteral("want path, kind, size and role"));

        FileEntry prototype;
        prototype.line = lineNumber;
        if (!parseKind(columns.captured(2), &prototype))
            return fail(QStringLiteral("unknown kind %1").arg(columns.captured(2)));
        if (!parseSize(columns.captured(3), &prototype))
            return fail(QStringLiteral("bad size %1").arg(columns.captured(3)));

        QList<PathPattern::Expansion> expansions;
        QString why;
        if (!PathPattern::expand(columns.captured(1), &expansions, &why))
            return fail(why);
        for (const PathPattern::Expansion &expansion : expansions) {
            // Copying the prototype gives all files of one pattern the same kind, size and line
            // number; path and role are filled in separately for each.
            FileEntry entry = prototype;
            entry.programPath = expansion.text;
            // Together these tests rule out an empty component at the start or in the middle, so
            // splitting at the backslash gives real names there and hostPath only has to swap the
            // separators.
            if (entry.programPath.contains(QLatin1Char('/'))
                || entry.programPath.startsWith(QLatin1Char('\\'))
                || entry.programPath.contains(QLatin1String("\\\\")))
                return fail(QStringLiteral("%1: want a relative path with backslashes")
                                .arg(entry.programPath));
            if (!extensionFits(entry))
                return fail(QStringLiteral("%1 does not fit the kind %2")
                                .arg(entry.programPath, entry.kindText));
            // The values that the pattern took for this path go into the role, so files from one
            // line can have different texts.
            if (!PathPattern::substitute(columns.captured(4), expansion.values, &entry.role, &why))
                return fail(why);
            entry.discPath = list.m_spelling.toDiscPath(entry.programPath);
            const QString folded = entry.programPath.toLower();
            if (list.m_byFoldedPath.contains(folded))
                return fail(QStringLiteral("%1 is listed twice (letter case ignored)")
                                .arg(entry.programPath));
            // The size before the append is the index the new entry is about to get, so these two
            // statements must keep their order. An index also stays valid when the list grows and
            // moves its elements, which a pointer would not.
            list.m_byFoldedPath.insert(folded, list.m_entries.size());
            list.m_entries.append(entry);
        }
    }
    if (!list.checkSpelling(error))
        return false;
    *out = list;
    return true;
}

FileList FileList::load(QString *error)
{
    // This has to come before the first read, or the resource paths below may not be registered
    // yet.
    initListResources();
    QString why;
    FileList list;
    const QString listText = readResource(QStringLiteral(":/sampledisc/files.txt"), &why);
    const QString spellingText =
        why.isEmpty() ? readResource(QStringLiteral(":/sampledisc/spelling.txt"), &why) : QString();
    // The steps are chained through the reason text: the second file is read only if the first
    // could be, and parsing needs both. A failure leaves an empty list, which
    // DiscWriter::writeInto refuses.
    if (why.isEmpty() && !parse(listText, spellingText, &list, &why))
        list = FileList();
    // The caller may pass null; otherwise the text is always assigned, and an empty one means
    // success.
    if (error)
        *error = why;
    return list;
}

const FileEntry *FileList::find(const QString &programPath) const
{
    const auto at = m_byFoldedPath.constFind(programPath.toLower());
    // The pointer refers into this list's own storage, so it must not outlive the FileList or be
    // kept across a change to it. An unknown path gives null.
    return at == m_byFoldedPath.constEnd() ? nullptr : &m_entries.at(*at);
}

} // namespace sampledisc
