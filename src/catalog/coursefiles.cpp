/*
 * Gathers one flat list of disc files from the catalog, each with its kind and the chapter it is
 * checked under. build() takes the fixed shell and viewer names first, as chapter 0, then walks
 * chapters 1 to 8: the menu, chapter 3's slides, and the section pages. Buttons yield their
 * pictures and, through filesNamedBy(), whatever their click opens. The order matters, since the
 * first screen to name a file decides its chapter.
 */
#include "catalog/coursefiles.h"

#include "catalog/catalog.h"

#include <QSet>

namespace tuxelan::catalog {

namespace {

// Stands in a picture field for "no picture", so filesNamedBy() must skip it rather than list it
// as a file.
const QString kNoFirstPicture = QStringLiteral(" ");

// The files the shell screens and the viewers name themselves, whatever the catalog says.
QStringList fixedFiles()
{
    QStringList files{
        // The splash and the introduction.
        QStringLiteral(R"(:\temp\pen_l.cur)"), QStringLiteral(R"(:\temp\star.jpg)"),
        QStringLiteral(R"(:\temp\star.avi)"), QStringLiteral(R"(:\temp\map\jj.jpg)"),
        QStringLiteral(R"(:\temp\wave\NRTY.wav)"),
        // The main menu, its music and its way out.
        QStringLiteral(R"(:\temp\map\song.jpg)")};
    // Names the nine main menu pictures, 1up.jpg to 9up.jpg.
    for (int i = 1; i <= 9; ++i)
        files << QStringLiteral(R"(:\temp\menu\main\%1up.jpg)").arg(i);
    files << QStringLiteral(R"(:\temp\menu\nyin.jpg)") << QStringLiteral(R"(:\temp\menu\yin.jpg)")
          << QStringLiteral(R"(:\temp\wave\mm.wav)") << QStringLiteral(R"(:\temp\map\exita.jpg)")
          << QStringLiteral(R"(:\temp\map\exitb.jpg)") << QStringLiteral(R"(:\temp\map\end.song)")
          << QStringLiteral(R"(:\temp\wave\Exit.wav)")
          // The chapter menus' stage and every Back button.
          << QStringLiteral(R"(:\temp\map\bj01.jpg)") << QStringLiteral(R"(:\temp\menu\fhup.jpg)")
          // The viewers' wall and buttons.
          << QStringLiteral(R"(:\temp\map\WALL.JPG)") << QStringLiteral(R"(:\temp\menu\fh.jpg)")
          << QStringLiteral(R"(:\temp\menu\bf.jpg)") << QStringLiteral(R"(:\temp\menu\zt.jpg)")
          << QStringLiteral(R"(:\temp\menu\syy.jpg)") << QStringLiteral(R"(:\temp\menu\xyy.jpg)")
          << QStringLiteral(R"(:\temp\menu\stfd.jpg)") << QStringLiteral(R"(:\temp\menu\dhfd.jpg)")
          << QStringLiteral(R"(:\temp\menu\sx.jpg)");
    return files;
}

// The narrated slides of chapter 3, fixed in their viewer.
QStringList slideFiles()
{
    // The numbering differs between the two kinds: pictures pad to two digits (nrty01.jpg), while
    // sounds take a dash and one digit (nrty-1.wav).
    QStringList files;
    for (int i = 1; i <= 4; ++i)
        files << QStringLiteral(R"(:\temp\disk3\menu\nrty%1.jpg)").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 4; ++i)
        files << QStringLiteral(R"(:\temp\disk3\wav\nrty-%1.wav)").arg(i);
    return files;
}

// The first assignment of the field wins. A field that is not assigned gives a null string, which
// filesNamedBy() turns into a page count of 0.
QString valueOf(const Opens &opens, Field field)
{
    for (const Assignment &assignment : opens.assignments)
        if (assignment.field == field)
            return assignment.value;
    return {};
}

QList<CourseFile> build()
{
    QList<CourseFile> files;
    QSet<QString> seen;
    // The set holds case-folded names, so two spellings of one name count as the same file, while
    // the list keeps the spelling met first. A picture used in chapters 2 and 5 is listed once,
    // under chapter 2.
    const auto add = [&](const QString &tail, int chapter) {
        // Only disc tails; the lookup ignores letter case, and so does "once".
        if (!tail.startsWith(QLatin1String(":\\")) || seen.contains(tail.toCaseFolded()))
            return;
        seen.insert(tail.toCaseFolded());
        files.append({tail, kindOf(tail), chapter});
    };
    for (const QString &tail : fixedFiles())
        add(tail, 0);
    const auto addButtons = [&](const QList<Button> &buttons, int chapter) {
        for (const Button &button : buttons) {
            add(button.picture, chapter);
            if (!button.preview.isEmpty())
                add(button.preview, chapter);
            // Click values need not be file names. Whatever does not start with ":\" is dropped by
            // add().
            for (const QString &tail : filesNamedBy(button.opens))
                add(tail, chapter);
        }
    };
    for (int chapter = 1; chapter <= 8; ++chapter) {
        addButtons(chapterMenu(chapter).buttons, chapter);
        if (chapter == 3)
            for (const QString &tail : slideFiles())
                add(tail, chapter);
        for (const SectionPage &page : sectionPages()) {
            // The two characters at positions 3 and 4 of a page's name give its chapter: "05"
            // there means chapter 5. Text that is not a number converts to 0 and matches no
            // chapter, so such a page would add no files.
            if (page.name.mid(3, 2).toInt() != chapter)
                continue;
            add(page.background, chapter);
            addButtons(page.buttons, chapter);
        }
    }
    // Listed chapter by chapter, not in the order first named.
    std::stable_sort(files.begin(), files.end(),
                     [](const CourseFile &a, const CourseFile &b) { return a.chapter < b.chapter; });
    return files;
}

} // namespace

FileKind kindOf(const QString &tail)
{
    // Takes what follows the last dot, in lower case: WALL.JPG gives "jpg", and song.jpg is a
    // plain picture despite its name. An extension not tested below counts as Picture.
    const QString extension = tail.section(QLatin1Char('.'), -1).toLower();
    if (extension == QLatin1String("song") || extension == QLatin1String("bmw"))
        return FileKind::ScrambledPicture;
    if (extension == QLatin1String("cur"))
        return FileKind::Cursor;
    if (extension == QLatin1String("avi"))
        return FileKind::Clip;
    if (extension == QLatin1String("wav"))
        return FileKind::Sound;
    return FileKind::Picture;
}

QStringList filesNamedBy(const Opens &opens)
{
    QStringList files;
    const int pages = valueOf(opens, Field::PageCount).toInt();
    // These two targets hold name prefixes; for the others a value is used as it stands.
    const bool prefixes = opens.target == Target::Lesson || opens.target == Target::PagedPictures;
    for (const Assignment &assignment : opens.assignments) {
        if (assignment.field == Field::PageCount || assignment.value == kNoFirstPicture)
            continue;
        if (!prefixes) {
            files << assignment.value;
            continue;
        }
        const QString extension = assignment.field == Field::ClipPath    ? QStringLiteral(".avi")
                                  : assignment.field == Field::SoundPath ? QStringLiteral(".wav")
                                                                         : QStringLiteral(".song");
        // With PageCount 3, a ClipPath prefix P gives P1.avi, P2.avi and P3.avi. A count of 0 or
        // one that is not a number gives no files.
        for (int page = 1; page <= pages; ++page)
            files << assignment.value + QString::number(page) + extension;
    }
    return files;
}

const QList<CourseFile> &courseFiles()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<CourseFile> all = build();
    return all;
}

} // namespace tuxelan::catalog
