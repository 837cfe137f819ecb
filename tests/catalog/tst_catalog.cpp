// The course catalog: its values against the course's tables, its shape (counts,
// sizes, places, the fields each viewer is given), and its paths against the
// sample disc's file list, which was written separately from the same
// tables: a path on one side and not on the other is a slip on one of them.

#include "catalog/catalog.h"
#include "sampledisc/filelist.h"

#include <QtTest>

#include <functional>
#include <optional>

using namespace tuxelan::catalog;

namespace {

// A chapter menu or a section page, seen alike.
struct Screen {
    QString name;
    // For a menu this is the loop number; for a page it is read from the name, so "Frm0505" gives
    // 5. exceptionsAreExactlyThese filters on it.
    int chapter = 0;
    QList<Button> buttons;
    // Top-left corners only, for Back here and for music below; layoutsFitTheStage adds the fixed
    // sizes to make rectangles.
    QPoint back;
    QPoint music;
    // Lets noPathIsPassedTwice leave menu pictures out, since Frm0601 shows some of them again.
    bool isMenu = false;
};

// Every chapter menu places Back and music here.
constexpr QPoint kMenuBack(339, 480);
constexpr QPoint kMenuMusic(728, 536);
constexpr QSize kBackSize(121, 40);
constexpr QSize kMusicSize(25, 25);
// QRect counts pixels, so the last column inside is 799 and the last row 599; a box may touch
// those edges and still be contained.
constexpr QRect kStage(0, 0, 800, 600);
// One space, not an empty string: valueOf gives an empty string for a field that was not assigned,
// so the two cases stay apart.
const QString kNoFirstPicture = QStringLiteral(" ");

// Menus 1 to 8 come first, then the pages in catalog order. The expected lists in
// exceptionsAreExactlyThese_data rely on this order. The list is built anew on each call, so
// iterators from two calls must not be mixed.
QList<Screen> allScreens()
{
    QList<Screen> screens;
    for (int chapter = 1; chapter <= 8; ++chapter) {
        const ChapterMenu &menu = chapterMenu(chapter);
        screens.append({menu.name, chapter, menu.buttons, kMenuBack, kMenuMusic, true});
    }
    // A page brings its own Back and music places, where menus share the two constants. Characters
    // 3 and 4 of the name hold the chapter: "Frm0203" gives "02", so 2.
    for (const SectionPage &page : sectionPages())
        screens.append({page.name, page.name.mid(3, 2).toInt(), page.buttons, page.back, page.music, false});
    return screens;
}

// The index counts from 0. An unknown screen or an index outside the button list gives nullopt, so
// a wrong table row becomes a failed check in the caller and not an out-of-range access.
std::optional<Button> buttonOf(const QString &screen, int index)
{
    for (const Screen &candidate : allScreens())
        if (candidate.name == screen && index >= 0 && index < candidate.buttons.size())
            return candidate.buttons.at(index);
    return std::nullopt;
}

// These spellings are also the first word of the lines in spotValues_data, so a change here must
// be made there too.
QString fieldName(Field field)
{
    // There is no default case, so a compiler can warn when a new Field is not listed; at run time
    // such a value falls through to "?".
    switch (field) {
    case Field::PageCount: return QStringLiteral("PageCount");
    case Field::VideoA: return QStringLiteral("VideoA");
    case Field::VideoB: return QStringLiteral("VideoB");
    case Field::PictureA1: return QStringLiteral("PictureA1");
    case Field::PictureA2: return QStringLiteral("PictureA2");
    case Field::PictureB1: return QStringLiteral("PictureB1");
    case Field::PictureB2: return QStringLiteral("PictureB2");
    case Field::PicturePath: return QStringLiteral("PicturePath");
    case Field::SoundPath: return QStringLiteral("SoundPath");
    case Field::ClipPath: return QStringLiteral("ClipPath");
    }
    return QStringLiteral("?");
}

// What a button opens, by the course's screen names.
QString opensName(const Opens &opens)
{
    switch (opens.target) {
    case Target::Nothing: return QStringLiteral("nothing");
    // A section page is known by its own name, which lets a spot row say "Frm0104" where other
    // rows name a viewer.
    case Target::SectionPage: return opens.page;
    case Target::Summary: return QStringLiteral("Frmnrty");
    case Target::PictureInset: return QStringLiteral("FrmBfAV");
    case Target::DualView: return QStringLiteral("FrmBfz");
    case Target::PagedPictures: return QStringLiteral("FrmBfBMP1");
    case Target::SinglePicture: return QStringLiteral("FrmBfBMP");
    case Target::PictureClip: return QStringLiteral("FrmBf1");
    case Target::Lesson: return QStringLiteral("FrmJj");
    case Target::Clip: return QStringLiteral("Frm0501");
    case Target::Slides: return QStringLiteral("Frm0301");
    }
    return QStringLiteral("?");
}

// The fields each viewer reads, in the order it is given them.
QList<Field> fieldsOf(Target target)
{
    // requestsMatchTheirViewers compares these lists with the assignments by ==, so the right
    // fields in another order fail as well.
    switch (target) {
    case Target::Summary: return {Field::PicturePath, Field::SoundPath};
    // Both viewers take the same two fields, so the target alone tells them apart. In the spot
    // rows the inset's ClipPath ends in .bmp and the clip viewer's in .avi.
    case Target::PictureInset:
    case Target::PictureClip: return {Field::PicturePath, Field::ClipPath};
    case Target::DualView:
        // All four pictures come before the two videos, and within the pictures both of view A
        // come before those of view B.
        return {Field::PictureA1, Field::PictureA2, Field::PictureB1, Field::PictureB2, Field::VideoA, Field::VideoB};
    case Target::PagedPictures: return {Field::PageCount, Field::PicturePath};
    case Target::SinglePicture: return {Field::PicturePath};
    case Target::Lesson: return {Field::PageCount, Field::PicturePath, Field::ClipPath, Field::SoundPath};
    case Target::Clip: return {Field::ClipPath};
    // No assignments are expected for these three. A button that opens Nothing is already refused
    // by requestsMatchTheirViewers before it compares fields.
    case Target::Nothing:
    case Target::SectionPage:
    case Target::Slides: return {};
    }
    return {};
}

// "Field value" for each assignment, in order; the marker shows as " " in quotes.
QStringList written(const Opens &opens)
{
    QStringList lines;
    // A marker in PictureA1 gives PictureA1 " ". Without the quotes the line would end in two
    // spaces, which are hard to see in a failure message.
    for (const Assignment &assignment : opens.assignments)
        lines << fieldName(assignment.field) + QLatin1Char(' ')
                     + (assignment.value == kNoFirstPicture ? QStringLiteral("\" \"") : assignment.value);
    return lines;
}

// The first assignment to the field wins. A missing field gives an empty string, which callers
// use: it converts to 0 pages, and it is not equal to the no-picture marker.
QString valueOf(const Opens &opens, Field field)
{
    for (const Assignment &assignment : opens.assignments)
        if (assignment.field == field)
            return assignment.value;
    return {};
}

// The disc files an item names. FrmJj and FrmBfBMP1 get name prefixes and add the
// page digit, 1 to PageCount, and the extension themselves.
QStringList filesNamedBy(const Opens &opens)
{
    QStringList files;
    // Stays 0 for viewers that have no PageCount; the number is used only for the two prefix
    // viewers below.
    const int pages = valueOf(opens, Field::PageCount).toInt();
    for (const Assignment &assignment : opens.assignments) {
        // A count and the marker are not file names, so they must not reach the disc list lookup.
        if (assignment.field == Field::PageCount || assignment.value == kNoFirstPicture)
            continue;
        // Example: Frm07 button 0 has PageCount 4 and the prefixes jj0, jj0 and 0. It yields
        // jj01.song to jj04.song, jj01.avi to jj04.avi and 01.wav to 04.wav, twelve files in all.
        const bool prefix = opens.target == Target::Lesson || opens.target == Target::PagedPictures;
        if (!prefix) {
            // The other viewers are given complete file names, extension included, so the value is
            // taken as it stands.
            files << assignment.value;
            continue;
        }
        // The field decides the extension, since the prefix carries none. PicturePath takes the
        // last branch, .song.
        const QString extension = assignment.field == Field::ClipPath    ? QStringLiteral(".avi")
                                  : assignment.field == Field::SoundPath ? QStringLiteral(".wav")
                                                                         : QStringLiteral(".song");
        // The page number is added without padding; the leading zero in jj01 belongs to the
        // prefix. requestsMatchTheirViewers keeps the count within 1 to 8, so one digit is enough.
        for (int page = 1; page <= pages; ++page)
            files << assignment.value + QString::number(page) + extension;
    }
    return files;
}

// A catalog tail ":\temp\..." as the file list spells its entries, "temp\...".
QString listPath(const QString &tail)
{
    // Dropping two characters removes the colon and the first backslash: ":\temp\disk1\avi\1.avi"
    // becomes "temp\disk1\avi\1.avi". A value with another beginning, an empty one included, gets
    // a label in front so that it is not looked up as if it were well formed.
    return tail.startsWith(QLatin1String(":\\")) ? tail.mid(2) : QStringLiteral("(not a tail) ") + tail;
}

// The button number counts from 0. The result, such as "Frm0105/6", is compared as text with the
// lists in exceptionsAreExactlyThese_data, so the format must stay the same there and in
// buttonsOf.
QString where(const Screen &screen, int button)
{
    return QStringLiteral("%1/%2").arg(screen.name).arg(button);
}

// Stands for a whole page in an expected list: a count of 5 for Frm0102 gives "Frm0102/0" to
// "Frm0102/4".
QStringList buttonsOf(const QString &page, int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << QStringLiteral("%1/%2").arg(page).arg(k);
    return names;
}

} // namespace

// Qt Test runs the private slots by itself and calls a slot ending in _data first to fill the
// table for the slot of the same name. The slots share no members, so each can run alone or in
// another order.
class TestCatalog : public QObject {
    Q_OBJECT
private slots:
    void helpers();
    void screensAndWhatOpensThem();
    void buttonsPerScreen_data();
    void buttonsPerScreen();
    void layoutsFitTheStage();
    void requestsMatchTheirViewers();
    void noPathIsPassedTwice();
    void spotValues_data();
    void spotValues();
    void spotPictures_data();
    void spotPictures();
    void exceptionsAreExactlyThese_data();
    void exceptionsAreExactlyThese();
    void everyPathIsOnTheSampleDisc();
    void everyChapterFileOfTheSampleDiscIsNamed();
};

void TestCatalog::helpers()
{
    // Zero, one digit and two digits: the first two must be padded, the last left as it is.
    QCOMPARE(twoDigits(0), QStringLiteral("00"));
    QCOMPARE(twoDigits(7), QStringLiteral("07"));
    QCOMPARE(twoDigits(53), QStringLiteral("53"));
    const Assignment assignment = set(Field::VideoB, QStringLiteral(":\\temp\\x.avi"));
    QCOMPARE(assignment.field, Field::VideoB);
    QCOMPARE(assignment.value, QStringLiteral(":\\temp\\x.avi"));
}

// Works in three steps: the page list is proved sorted and free of repeats, the menu buttons are
// then gathered and compared with it, and last the preview flags are checked against the buttons.
void TestCatalog::screensAndWhatOpensThem()
{
    QStringList names;
    for (const SectionPage &page : sectionPages()) {
        names << page.name;
        // This compares addresses, so the lookup must return the element of the page list itself
        // and not an equal copy.
        QCOMPARE(sectionPage(page.name), &page);
    }
    // By chapter, from 1 to 7, there are 5, 2, 6, 6, 3, 4 and 5 pages; chapter 8 has none, as its
    // menu opens viewers directly.
    QCOMPARE(names.size(), 31);
    QStringList sorted = names;
    sorted.sort();
    sorted.removeDuplicates();
    QCOMPARE(names, sorted); // in page order, each once
    // Frm0301 and Frm0501 are names of viewers and not of section pages. "frm0302" shows that the
    // lookup heeds case, and the empty name must give null as well.
    for (const char *notAPage : {"Frm0101", "Frm0301", "Frm0501", "Frm0801", "frm0302", ""})
        QVERIFY2(!sectionPage(QString::fromLatin1(notAPage)), notAPage);

    // Each page is opened by exactly one button, of its own chapter's menu.
    QStringList opened;
    for (int chapter = 1; chapter <= 8; ++chapter) {
        const ChapterMenu &menu = chapterMenu(chapter);
        QCOMPARE(menu.chapter, chapter);
        QCOMPARE(menu.name, QStringLiteral("Frm0%1").arg(chapter));
        for (const Button &button : menu.buttons) {
            if (button.opens.target != Target::SectionPage)
                continue;
            QVERIFY2(sectionPage(button.opens.page), qPrintable(button.opens.page));
            // The first five characters of a page name are its menu's name: "Frm0104" begins with
            // "Frm01".
            QCOMPARE(button.opens.page.left(5), menu.name);
            opened << button.opens.page;
        }
    }
    // Repeats are kept on purpose of the comparison: a page opened twice makes this list longer
    // than names, and a page that no menu opens makes it shorter. Sorting is needed because names
    // was shown to be in sorted order.
    opened.sort();
    QCOMPARE(opened, names);

    // The eight preview pages, and the window picture of Frm0505 alone.
    const QStringList previewPages{"Frm0102", "Frm0103", "Frm0104", "Frm0105",
                                   "Frm0106", "Frm0202", "Frm0203", "Frm0505"};
    for (const SectionPage &page : sectionPages()) {
        QCOMPARE(page.hasPreview, previewPages.contains(page.name));
        QCOMPARE(page.windowPicture, page.name == QLatin1String("Frm0505"));
        // Either all buttons of a page have a preview or none has; the inequality demands that an
        // empty preview goes with hasPreview being false.
        for (const Button &button : page.buttons)
            QVERIFY2(button.preview.isEmpty() != page.hasPreview, qPrintable(page.name));
    }
}

void TestCatalog::buttonsPerScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    // One row for each of the 8 menus and 31 pages. The test walks these rows and not the catalog,
    // so a page added to the catalog is noticed by the page count in screensAndWhatOpensThem, not
    // here.
    const struct {
        const char *screen;
        int count;
        QSize size;
    } table[] = {
        {"Frm01", 6, {289, 41}},    {"Frm02", 3, {289, 41}},    {"Frm03", 7, {289, 41}},
        {"Frm04", 7, {289, 41}},    {"Frm05", 5, {289, 40}},    {"Frm06", 4, {265, 41}},
        {"Frm07", 6, {289, 41}},    {"Frm08", 4, {201, 37}},    {"Frm0102", 5, {105, 81}},
        {"Frm0103", 18, {105, 81}}, {"Frm0104", 16, {105, 81}}, {"Frm0105", 14, {105, 81}},
        {"Frm0106", 8, {105, 81}},  {"Frm0202", 3, {105, 81}},  {"Frm0203", 5, {105, 81}},
        {"Frm0302", 16, {105, 105}}, {"Frm0303", 11, {105, 105}}, {"Frm0304", 12, {105, 105}},
        {"Frm0305", 2, {105, 105}},  {"Frm0306", 1, {105, 105}},  {"Frm0307", 11, {105, 105}},
        {"Frm0402", 3, {105, 105}},  {"Frm0403", 3, {105, 105}},  {"Frm0404", 16, {105, 105}},
        {"Frm0405", 11, {105, 105}}, {"Frm0406", 8, {105, 105}},  {"Frm0407", 11, {105, 105}},
        {"Frm0503", 21, {105, 105}}, {"Frm0504", 19, {105, 105}}, {"Frm0505", 19, {105, 105}},
        {"Frm0601", 3, {265, 41}},   {"Frm0602", 9, {105, 105}},  {"Frm0603", 24, {105, 105}},
        {"Frm0604", 4, {105, 105}},  {"Frm0702", 2, {105, 105}},  {"Frm0703", 3, {105, 105}},
        {"Frm0704", 2, {105, 105}},  {"Frm0705", 2, {105, 105}},  {"Frm0706", 3, {289, 41}},
    };
    for (const auto &row : table)
        QTest::newRow(row.screen) << QString::fromLatin1(row.screen) << row.count << row.size;
}

void TestCatalog::buttonsPerScreen()
{
    QFETCH(QString, screen);
    QFETCH(int, count);
    QFETCH(QSize, size);
    // Kept in a local so that begin, end and the iterator found all belong to the same list; two
    // calls to allScreens would give unrelated ones.
    const QList<Screen> screens = allScreens();
    const auto found = std::find_if(screens.begin(), screens.end(), [&](const Screen &s) { return s.name == screen; });
    QVERIFY(found != screens.end());
    QCOMPARE(found->buttons.size(), count);
    // The buttons of one screen share one size, so a single size per row is enough.
    for (const Button &button : found->buttons)
        QCOMPARE(button.place.size(), size);
}

void TestCatalog::layoutsFitTheStage()
{
    for (const Screen &screen : allScreens()) {
        // On a menu this covers x 339 to 459 and y 480 to 519, well clear of the music box that
        // starts at x 728.
        const QRect back(screen.back, kBackSize);
        const QRect music(screen.music, kMusicSize);
        QVERIFY2(kStage.contains(back) && kStage.contains(music), qPrintable(screen.name));
        QVERIFY2(!back.intersects(music), qPrintable(screen.name));
        for (int k = 0; k < screen.buttons.size(); ++k) {
            const QRect place = screen.buttons.at(k).place;
            const QString at = where(screen, k);
            QVERIFY2(kStage.contains(place), qPrintable(at));
            QVERIFY2(!place.intersects(back) && !place.intersects(music), qPrintable(at));
            // Starting at k + 1 tests each pair once and keeps a button from being compared with
            // itself. Boxes that only lie side by side share no pixel and do not count as
            // overlapping.
            for (int other = k + 1; other < screen.buttons.size(); ++other)
                QVERIFY2(!place.intersects(screen.buttons.at(other).place),
                         qPrintable(at + QStringLiteral(" overlaps button %1").arg(other)));
        }
    }
}

// Checks the form of what a button passes: target, page name, field order, and the shape of each
// value. Whether the files exist is left to everyPathIsOnTheSampleDisc.
void TestCatalog::requestsMatchTheirViewers()
{
    for (const Screen &screen : allScreens()) {
        for (int k = 0; k < screen.buttons.size(); ++k) {
            const Opens &opens = screen.buttons.at(k).opens;
            const QString at = where(screen, k);
            QVERIFY2(opens.target != Target::Nothing, qPrintable(at));
            // The page name must be filled in when the target is a section page and empty for
            // other targets.
            QVERIFY2(opens.page.isEmpty() == (opens.target != Target::SectionPage), qPrintable(at));
            QList<Field> fields;
            for (const Assignment &assignment : opens.assignments)
                fields << assignment.field;
            // A list comparison, so a missing, extra, repeated or misplaced field fails, and the
            // message shows what was written.
            QVERIFY2(fields == fieldsOf(opens.target), qPrintable(at + QLatin1Char(' ') + written(opens).join(", ")));
            for (const Assignment &assignment : opens.assignments) {
                const QString &value = assignment.value;
                if (assignment.field == Field::PageCount) {
                    bool number = false;
                    const int pages = value.toInt(&number);
                    // Turning the number back into text refuses spellings that toInt accepts: "04"
                    // reads as 4 but is not equal to "4". The viewers' page number must also stay
                    // a single digit.
                    QVERIFY2(number && pages >= 1 && pages <= 8 && value == QString::number(pages), qPrintable(at));
                } else if (value != kNoFirstPicture) {
                    // The four backslashes in the source stand for two in the value, which would
                    // mean an empty directory name. Spaces are refused too, which is why the
                    // one-space marker is let past this branch first.
                    QVERIFY2(value.startsWith(QLatin1String(":\\temp\\")) && !value.contains(QLatin1String("\\\\"))
                                 && !value.contains(QLatin1Char(' ')) && !value.contains(QLatin1Char('/')),
                             qPrintable(at + QLatin1Char(' ') + value));
                }
            }
            // Only first pictures may be " ", and always both together.
            const bool noFirstA = valueOf(opens, Field::PictureA1) == kNoFirstPicture;
            // For viewers without these fields both values are empty, so both flags are false and
            // the comparison below holds.
            const bool noFirstB = valueOf(opens, Field::PictureB1) == kNoFirstPicture;
            QVERIFY2(noFirstA == noFirstB, qPrintable(at));
            // The path check above lets the marker through for whatever field holds it, so this
            // loop limits it to the two first pictures.
            for (const Assignment &assignment : opens.assignments)
                if (assignment.field != Field::PictureA1 && assignment.field != Field::PictureB1)
                    QVERIFY2(assignment.value != kNoFirstPicture, qPrintable(at));
        }
    }
}

// Two maps remember which button first used a path, one for paths passed to viewers and one for
// thumbnails and previews, so that a failure can name both buttons.
void TestCatalog::noPathIsPassedTwice()
{
    // A slip in a number or a directory would make two buttons show one item.
    QHash<QString, QString> passedBy;
    QHash<QString, QString> shownBy;
    for (const Screen &screen : allScreens()) {
        for (int k = 0; k < screen.buttons.size(); ++k) {
            const Button &button = screen.buttons.at(k);
            const QString at = where(screen, k);
            for (const Assignment &assignment : button.opens.assignments) {
                // Page counts and the no-picture marker repeat across buttons by nature and would
                // be reported as clashes.
                if (assignment.field == Field::PageCount || assignment.value == kNoFirstPicture)
                    continue;
                // Lower case makes two spellings that differ only in case, such as Disk1 and
                // disk1, count as one path.
                const QString key = assignment.value.toLower();
                QVERIFY2(!passedBy.contains(key), qPrintable(at + QStringLiteral(" and ") + passedBy.value(key)
                                                             + QStringLiteral(": ") + assignment.value));
                // Inserted only after the check, or a path would clash with itself. As this
                // happens per assignment, one button that passes the same path in two fields fails
                // too.
                passedBy.insert(key, at);
            }
            // Frm0601 shows the pictures of Frm06's buttons 1 to 3; other thumbnails are the page's own.
            if (screen.isMenu || screen.name == QLatin1String("Frm0601"))
                continue;
            for (const QString &picture : {button.picture, button.preview}) {
                // Buttons on pages without previews all have an empty one, and the second of them
                // would otherwise clash with the first.
                if (picture.isEmpty())
                    continue;
                QVERIFY2(!shownBy.contains(picture), qPrintable(at + QStringLiteral(" and ") + shownBy.value(picture)));
                shownBy.insert(picture, at);
            }
        }
    }
}

namespace {

// Adds one row to the table of spotValues. The values must be streamed in the order of the
// addColumn calls there: screen, button, opens, writes.
void spotRow(const char *screen, int button, const char *opens, std::initializer_list<const char *> writes)
{
    QStringList lines;
    for (const char *line : writes)
        lines << QString::fromLatin1(line);
    QTest::addRow("%s button %d", screen, button) << QString::fromLatin1(screen) << button << QString::fromLatin1(opens)
                                                  << lines;
}

} // namespace

// Buttons count from 0 here, while the numbers in file names mostly start at 1. The third column
// is text as opensName gives it, and the lines are as written gives them, in the order of
// assignment.
void TestCatalog::spotValues_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QStringList>("writes");
    // Chapter menus. Frm01's summary spells "Disk1".
    spotRow("Frm01", 0, "Frmnrty",
            {R"(PicturePath :\temp\Disk1\map\nrty.jpg)", R"(SoundPath :\temp\Disk1\wav\nrty.wav)"});
    // The empty list is itself a check: a button that opens a section page must pass no fields.
    spotRow("Frm01", 3, "Frm0104", {});
    spotRow("Frm02", 2, "Frm0203", {});
    spotRow("Frm03", 0, "Frm0301", {});
    spotRow("Frm04", 0, "Frmnrty",
            {R"(PicturePath :\temp\disk4\map\nrty.jpg)", R"(SoundPath :\temp\disk4\wav\nrty.wav)"});
    spotRow("Frm05", 1, "Frm0501", {R"(ClipPath :\temp\disk5\avi\2a\00.avi)"});
    spotRow("Frm05", 4, "Frm0505", {});
    spotRow("Frm06", 0, "Frm0601", {});
    spotRow("Frm07", 0, "FrmJj",
            {"PageCount 4", R"(PicturePath :\temp\disk7\map\jj0)", R"(ClipPath :\temp\disk7\avi\jj0)",
             R"(SoundPath :\temp\disk7\wav\0)"});
    spotRow("Frm07", 5, "Frm0706", {});
    spotRow("Frm08", 1, "FrmBfz",
            {R"(PictureA1 :\temp\disk8\map\1.song)", R"(PictureA2 :\temp\disk8\map\0.song)",
             R"(PictureB1 :\temp\disk8\map\1b.song)", R"(PictureB2 :\temp\disk8\map\0b.song)",
             R"(VideoA :\temp\disk8\avi\1.avi)", R"(VideoB :\temp\disk8\avi\1b.avi)"});
    // Here the clip number does not follow from the pictures: button 3 shows pictures 4 and 5 with
    // clip 3, and button 1 has picture 1 ahead of picture 0.
    spotRow("Frm08", 3, "FrmBfz",
            {R"(PictureA1 :\temp\disk8\map\4.song)", R"(PictureA2 :\temp\disk8\map\5.song)",
             R"(PictureB1 :\temp\disk8\map\4b.song)", R"(PictureB2 :\temp\disk8\map\5b.song)",
             R"(VideoA :\temp\disk8\avi\3.avi)", R"(VideoB :\temp\disk8\avi\3b.avi)"});
    // Chapter 1: the clip items, the "-1" names, xmx13.
    spotRow("Frm0102", 0, "FrmBf1",
            {R"(PicturePath :\temp\disk1\map\dx5\01-1.bmw)", R"(ClipPath :\temp\disk1\avi\1.avi)"});
    // The ordinary item beside the clip item above: its ClipPath keeps the directory and the
    // number, dx5\03, where the clip item has a plain number directly under avi.
    spotRow("Frm0102", 2, "FrmBfAV",
            {R"(PicturePath :\temp\disk1\map\dx5\03-1.bmw)", R"(ClipPath :\temp\disk1\avi\dx5\03.bmp)"});
    spotRow("Frm0103", 17, "FrmBfAV",
            {R"(PicturePath :\temp\disk1\map\zxx18\18.bmw)", R"(ClipPath :\temp\disk1\avi\zxx18\18.bmp)"});
    spotRow("Frm0105", 5, "FrmBfAV",
            {R"(PicturePath :\temp\disk1\map\xmx13\06.bmw)", R"(ClipPath :\temp\disk1\avi\xmx13\06.bmp)"});
    // Clip items count on through the chapter. This is the third of the five listed in
    // exceptionsAreExactlyThese_data, hence 3.avi, although its picture is 07.
    spotRow("Frm0105", 6, "FrmBf1",
            {R"(PicturePath :\temp\disk1\map\xmx13\07.bmw)", R"(ClipPath :\temp\disk1\avi\3.avi)"});
    spotRow("Frm0105", 13, "FrmBfAV",
            {R"(PicturePath :\temp\disk1\map\xmx13\14.bmw)", R"(ClipPath :\temp\disk1\avi\xmx13\14.bmp)"});
    spotRow("Frm0106", 1, "FrmBf1",
            {R"(PicturePath :\temp\disk1\map\hmx8\02.bmw)", R"(ClipPath :\temp\disk1\avi\5.avi)"});
    spotRow("Frm0106", 2, "FrmBfAV",
            {R"(PicturePath :\temp\disk1\map\hmx8\03.bmw)", R"(ClipPath :\temp\disk1\avi\hmx8\03.bmp)"});
    // Chapter 2 numbers on across its pages.
    spotRow("Frm0203", 0, "FrmBfAV", {R"(PicturePath :\temp\disk2\map\04.bmw)", R"(ClipPath :\temp\disk2\avi\04.bmp)"});
    // Chapter 3: the worked example and the one-picture items beside their neighbours.
    spotRow("Frm0302", 0, "FrmBfz",
            {R"(PictureA1 :\temp\disk3\map\2a\01.song)", R"(PictureA2 :\temp\disk3\map\2a\01b.song)",
             R"(PictureB1 :\temp\disk3\map\2b\01.song)", R"(PictureB2 :\temp\disk3\map\2b\01b.song)",
             R"(VideoA :\temp\disk3\avi\2a\01.avi)", R"(VideoB :\temp\disk3\avi\2b\01.avi)"});
    // A single picture goes into the second slot of each view, PictureA2 and PictureB2, and the
    // first slot holds the marker. In chapter 3 its name has no b.
    spotRow("Frm0304", 0, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk3\map\4a\01.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk3\map\4b\01.song)", R"(VideoA :\temp\disk3\avi\4a\01.avi)",
             R"(VideoB :\temp\disk3\avi\4b\01.avi)"});
    // The usual pair, for contrast: 02 in the first slot and 02b in the second.
    spotRow("Frm0304", 1, "FrmBfz",
            {R"(PictureA1 :\temp\disk3\map\4a\02.song)", R"(PictureA2 :\temp\disk3\map\4a\02b.song)",
             R"(PictureB1 :\temp\disk3\map\4b\02.song)", R"(PictureB2 :\temp\disk3\map\4b\02b.song)",
             R"(VideoA :\temp\disk3\avi\4a\02.avi)", R"(VideoB :\temp\disk3\avi\4b\02.avi)"});
    spotRow("Frm0307", 9, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk3\map\7a\10.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk3\map\7b\10.song)", R"(VideoA :\temp\disk3\avi\7a\10.avi)",
             R"(VideoB :\temp\disk3\avi\7b\10.avi)"});
    spotRow("Frm0306", 0, "FrmBfz",
            {R"(PictureA1 :\temp\disk3\map\6a\01.song)", R"(PictureA2 :\temp\disk3\map\6a\01b.song)",
             R"(PictureB1 :\temp\disk3\map\6b\01.song)", R"(PictureB2 :\temp\disk3\map\6b\01b.song)",
             R"(VideoA :\temp\disk3\avi\6a\01.avi)", R"(VideoB :\temp\disk3\avi\6b\01.avi)"});
    // Chapter 4: numbered across pages; one picture named without and with the b.
    spotRow("Frm0403", 1, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk4\map\3a\05.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk4\map\3b\05.song)", R"(VideoA :\temp\disk4\avi\3a\05.avi)",
             R"(VideoB :\temp\disk4\avi\3b\05.avi)"});
    // The number runs on from the earlier pages: Frm0402 and Frm0403 have 3 buttons each, so the
    // first item here is 3 + 3 + 1 = 7.
    spotRow("Frm0404", 0, "FrmBfz",
            {R"(PictureA1 :\temp\disk4\map\4a\07.song)", R"(PictureA2 :\temp\disk4\map\4a\07b.song)",
             R"(PictureB1 :\temp\disk4\map\4b\07.song)", R"(PictureB2 :\temp\disk4\map\4b\07b.song)",
             R"(VideoA :\temp\disk4\avi\4a\07.avi)", R"(VideoB :\temp\disk4\avi\4b\07.avi)"});
    // The only picture is named 12b, but the clips stay 12.avi; the b belongs to the picture name
    // alone.
    spotRow("Frm0404", 5, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk4\map\4a\12b.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk4\map\4b\12b.song)", R"(VideoA :\temp\disk4\avi\4a\12.avi)",
             R"(VideoB :\temp\disk4\avi\4b\12.avi)"});
    // On the same page, item 20 is also a one-picture item but without the b, so the page does not
    // settle the spelling.
    spotRow("Frm0404", 13, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk4\map\4a\20.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk4\map\4b\20.song)", R"(VideoA :\temp\disk4\avi\4a\20.avi)",
             R"(VideoB :\temp\disk4\avi\4b\20.avi)"});
    // 3 + 3 + 16 buttons come before this page, so it starts at 23.
    spotRow("Frm0405", 0, "FrmBfz",
            {R"(PictureA1 :\temp\disk4\map\5a\23.song)", R"(PictureA2 :\temp\disk4\map\5a\23b.song)",
             R"(PictureB1 :\temp\disk4\map\5b\23.song)", R"(PictureB2 :\temp\disk4\map\5b\23b.song)",
             R"(VideoA :\temp\disk4\avi\5a\23.avi)", R"(VideoB :\temp\disk4\avi\5b\23.avi)"});
    spotRow("Frm0406", 7, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk4\map\6a\41b.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk4\map\6b\41b.song)", R"(VideoA :\temp\disk4\avi\6a\41.avi)",
             R"(VideoB :\temp\disk4\avi\6b\41.avi)"});
    // Chapter 5.
    spotRow("Frm0503", 20, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk5\map\3a\21.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk5\map\3b\21.song)", R"(VideoA :\temp\disk5\avi\3a\21.avi)",
             R"(VideoB :\temp\disk5\avi\3b\21.avi)"});
    // Chapter 5 starts again at 01 on each of these pages, although Frm0503 ends at 21.
    spotRow("Frm0504", 0, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk5\map\4a\01.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk5\map\4b\01.song)", R"(VideoA :\temp\disk5\avi\4a\01.avi)",
             R"(VideoB :\temp\disk5\avi\4b\01.avi)"});
    spotRow("Frm0505", 18, "FrmBfBMP", {R"(PicturePath :\temp\disk5\map\5a\19.song)"});
    // Chapter 6.
    spotRow("Frm0601", 0, "FrmJj",
            {"PageCount 3", R"(PicturePath :\temp\disk6\map\1-0)", R"(ClipPath :\temp\disk6\avi\1-0)",
             R"(SoundPath :\temp\disk6\wav\1-)"});
    // The picture and clip prefixes end in 0 but the sound prefix does not, so page 1 reads
    // 2-01.song and 2-01.avi, but 2-1.wav.
    spotRow("Frm0601", 1, "FrmJj",
            {"PageCount 7", R"(PicturePath :\temp\disk6\map\2-0)", R"(ClipPath :\temp\disk6\avi\2-0)",
             R"(SoundPath :\temp\disk6\wav\2-)"});
    spotRow("Frm0603", 23, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk6\map\3a\24.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk6\map\3b\24.song)", R"(VideoA :\temp\disk6\avi\3a\24.avi)",
             R"(VideoB :\temp\disk6\avi\3b\24.avi)"});
    // Chapter 7: clips begin with the letter l; items 8 and 9 have four pictures.
    spotRow("Frm0702", 0, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk7\map\01.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk7\map\01b.song)", R"(VideoA :\temp\disk7\avi\l1.avi)",
             R"(VideoB :\temp\disk7\avi\l1b.avi)"});
    // In this chapter the two views share a directory, and a b before the extension marks view B.
    // The pages before it hold 2 and 3 items, so button 1 is item 7.
    spotRow("Frm0704", 1, "FrmBfz",
            {R"(PictureA1 " ")", R"(PictureA2 :\temp\disk7\map\07.song)", R"(PictureB1 " ")",
             R"(PictureB2 :\temp\disk7\map\07b.song)", R"(VideoA :\temp\disk7\avi\l7.avi)",
             R"(VideoB :\temp\disk7\avi\l7b.avi)"});
    // With four pictures the first and second are told apart by -1 and -2, and the b for view B
    // follows that: 09-2b.
    spotRow("Frm0705", 1, "FrmBfz",
            {R"(PictureA1 :\temp\disk7\map\09-1.song)", R"(PictureA2 :\temp\disk7\map\09-2.song)",
             R"(PictureB1 :\temp\disk7\map\09-1b.song)", R"(PictureB2 :\temp\disk7\map\09-2b.song)",
             R"(VideoA :\temp\disk7\avi\l9.avi)", R"(VideoB :\temp\disk7\avi\l9b.avi)"});
    // Only a prefix is passed; with PageCount 3 filesNamedBy makes gd01.song, gd02.song and
    // gd03.song of it.
    spotRow("Frm0706", 1, "FrmBfBMP1", {"PageCount 3", R"(PicturePath :\temp\disk7\map\gd0)"});
    spotRow("Frm0706", 2, "FrmBfBMP1", {"PageCount 7", R"(PicturePath :\temp\disk7\map\jg0)"});
}

void TestCatalog::spotValues()
{
    QFETCH(QString, screen);
    QFETCH(int, button);
    QFETCH(QString, opens);
    QFETCH(QStringList, writes);
    const std::optional<Button> found = buttonOf(screen, button);
    // Must come before the dereferences below, since reading an empty optional is undefined.
    QVERIFY(found);
    QCOMPARE(opensName(found->opens), opens);
    QCOMPARE(written(found->opens), writes);
}

void TestCatalog::spotPictures_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("button");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("preview");
    // A row that leaves out the last argument states that the button has no preview.
    const auto row = [](const char *screen, int button, QRect place, const char *picture, const char *preview = "") {
        QTest::addRow("%s button %d", screen, button) << QString::fromLatin1(screen) << button << place
                                                      << QString::fromLatin1(picture) << QString::fromLatin1(preview);
    };
    row("Frm01", 0, {255, 88, 289, 41}, R"(:\temp\disk1\menu\main\1up.jpg)");
    row("Frm06", 3, {267, 374, 265, 41}, R"(:\temp\disk6\menu\main\4up.jpg)");
    row("Frm07", 2, {256, 197, 289, 41}, R"(:\temp\disk7\menu\main\3up.jpg)");
    // Starts one pixel to the left of the button above it, so a menu's places cannot be worked out
    // from one shared x.
    row("Frm07", 3, {255, 268, 289, 41}, R"(:\temp\disk7\menu\main\4up.jpg)");
    row("Frm08", 3, {299, 382, 201, 37}, R"(:\temp\disk8\menu\main\4up.jpg)");
    row("Frm0103", 8, {507, 163, 105, 81}, R"(:\temp\disk1\menu\zxx18\09_up.jpg)", R"(:\temp\disk1\menu\zxx18\09.jpg)");
    row("Frm0103", 9, {651, 163, 105, 81}, R"(:\temp\disk1\menu\zxx18\10_up.jpg)", R"(:\temp\disk1\menu\zxx18\10.jpg)");
    row("Frm0105", 0, {56, 64, 105, 81}, R"(:\temp\disk1\menu\xmx14\01_up.jpg)", R"(:\temp\disk1\menu\xmx14\01.jpg)");
    row("Frm0203", 0, {136, 88, 105, 81}, R"(:\temp\disk2\menu\04_up.jpg)", R"(:\temp\disk2\menu\04.jpg)");
    // Thumbnails in chapter 3 count on across pages while the item files start again on each:
    // Frm0302 has 16 buttons, so the first here is 17.
    row("Frm0303", 0, {128, 64, 105, 105}, R"(:\temp\disk3\menu\17.jpg)");
    row("Frm0306", 0, {328, 224, 105, 105}, R"(:\temp\disk3\menu\42.jpg)");
    row("Frm0307", 10, {424, 424, 105, 105}, R"(:\temp\disk3\menu\53.jpg)");
    row("Frm0402", 2, {512, 240, 105, 105}, R"(:\temp\disk4\menu\03down.jpg)");
    row("Frm0406", 3, {120, 228, 105, 105}, R"(:\temp\disk4\menu\37down.jpg)");
    // Button 3 sits at y 228 and this one at 232; the places follow no even grid and have to be
    // given one by one.
    row("Frm0406", 4, {344, 232, 105, 105}, R"(:\temp\disk4\menu\38down.jpg)");
    row("Frm0407", 10, {432, 424, 105, 105}, R"(:\temp\disk4\menu\52down.jpg)");
    row("Frm0503", 20, {56, 472, 105, 105}, R"(:\temp\disk5\menu\xt21.jpg)");
    // The preview comes from map\5b, while the picture this page opens comes from map\5a under the
    // same number.
    row("Frm0505", 9, {640, 136, 105, 105}, R"(:\temp\disk5\menu\cc10.jpg)", R"(:\temp\disk5\map\5b\10.jpg)");
    row("Frm0505", 15, {216, 376, 105, 105}, R"(:\temp\disk5\menu\cc16.jpg)", R"(:\temp\disk5\map\5b\16.jpg)");
    // Button 0 shows picture 2 because these are the pictures of Frm06's buttons 1 to 3, and
    // picture numbers are one higher than button numbers.
    row("Frm0601", 0, {267, 56, 265, 41}, R"(:\temp\disk6\menu\main\2up.jpg)");
    row("Frm0602", 8, {136, 424, 105, 105}, R"(:\temp\disk6\menu\st09.jpg)");
    row("Frm0603", 2, {332, 24, 105, 105}, R"(:\temp\disk6\menu\pst03.jpg)");
    row("Frm0604", 3, {488, 288, 105, 105}, R"(:\temp\disk6\menu\pmt04.jpg)");
    row("Frm0703", 2, {520, 232, 105, 105}, R"(:\temp\disk7\menu\5_down.bmp)");
    row("Frm0706", 2, {256, 339, 289, 41}, R"(:\temp\disk7\menu\3_up.jpg)");
}

void TestCatalog::spotPictures()
{
    QFETCH(QString, screen);
    QFETCH(int, button);
    QFETCH(QRect, place);
    QFETCH(QString, picture);
    QFETCH(QString, preview);
    const std::optional<Button> found = buttonOf(screen, button);
    QVERIFY(found);
    QCOMPARE(found->place, place);
    QCOMPARE(found->picture, picture);
    QCOMPARE(found->preview, preview);
}

// Each row gives the complete set of buttons in a chapter that have a property, in the order of
// allScreens; an empty list says that there are none. The property text must equal a key of the
// table in exceptionsAreExactlyThese.
void TestCatalog::exceptionsAreExactlyThese_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("buttons");
    const QString clip = QStringLiteral("opens FrmBf1");
    const QString onePicture = QStringLiteral("one picture per view");
    const QString withB = QStringLiteral("its one picture named with b");
    const QString twoPictures = QStringLiteral("two pictures per view");
    QTest::newRow("chapter 1 clip items")
        << 1 << clip << QStringList{"Frm0102/0", "Frm0102/1", "Frm0105/6", "Frm0106/0", "Frm0106/1"};
    QTest::newRow("chapter 2 has no clip item") << 2 << clip << QStringList{};
    QTest::newRow("chapter 1 -1 names on Frm0102 alone") << 1 << QStringLiteral("picture named -1")
                                                         << buttonsOf(QStringLiteral("Frm0102"), 5);
    QTest::newRow("chapter 1 xmx13 pictures, xmx14 thumbnails")
        << 1 << QStringLiteral("picture directory differs from thumbnail directory")
        << buttonsOf(QStringLiteral("Frm0105"), 14);
    QTest::newRow("chapter 3 one-picture items") << 3 << onePicture
                                                 << QStringList{"Frm0304/0", "Frm0304/11", "Frm0307/9"};
    QTest::newRow("chapter 3 never adds the b") << 3 << withB << QStringList{};
    QTest::newRow("chapter 4 one-picture items")
        << 4 << onePicture
        << QStringList{"Frm0403/1", "Frm0404/5", "Frm0404/6", "Frm0404/7", "Frm0404/10",
                       "Frm0404/13", "Frm0405/3", "Frm0406/5", "Frm0406/7"};
    // The nine items above without Frm0403/1 and Frm0404/13, whose single pictures are 05.song and
    // 20.song.
    QTest::newRow("chapter 4 b-named one pictures")
        << 4 << withB
        << QStringList{"Frm0404/5", "Frm0404/6", "Frm0404/7", "Frm0404/10", "Frm0405/3", "Frm0406/5", "Frm0406/7"};
    // Only dual-view buttons count for this property, so the single pictures of Frm0505 do not
    // matter here.
    QTest::newRow("chapter 5 has one picture per view throughout") << 5 << twoPictures << QStringList{};
    QTest::newRow("chapter 6 has one picture per view throughout") << 6 << twoPictures << QStringList{};
    QTest::newRow("chapter 7 items 8 and 9") << 7 << twoPictures << QStringList{"Frm0705/0", "Frm0705/1"};
    QTest::newRow("chapter 8 four real pictures") << 8 << twoPictures << QStringList{"Frm08/1", "Frm08/2", "Frm08/3"};
}

void TestCatalog::exceptionsAreExactlyThese()
{
    QFETCH(int, chapter);
    QFETCH(QString, property);
    QFETCH(QStringList, buttons);
    // Takes the last directory, the part before the file name: ":\temp\disk1\map\xmx13\06.bmw"
    // gives "xmx13", and ":\temp\disk1\menu\xmx14\01_up.jpg" gives "xmx14".
    const auto directoryOf = [](const QString &path) { return path.section(QLatin1Char('\\'), -2, -2); };
    const QHash<QString, std::function<bool(const Button &)>> properties{
        {"opens FrmBf1", [](const Button &b) { return b.opens.target == Target::PictureClip; }},
        {"picture named -1",
         [](const Button &b) { return valueOf(b.opens, Field::PicturePath).endsWith(QLatin1String("-1.bmw")); }},
        {"picture directory differs from thumbnail directory",
         [&](const Button &b) {
             // The limit to these two targets is needed: the summary button of Frm01 has its
             // picture in map and its thumbnail in main, and would be counted as well.
             const bool item = b.opens.target == Target::PictureInset || b.opens.target == Target::PictureClip;
             return item && directoryOf(valueOf(b.opens, Field::PicturePath)) != directoryOf(b.picture);
         }},
        {"one picture per view",
         [](const Button &b) {
             return b.opens.target == Target::DualView && valueOf(b.opens, Field::PictureA1) == kNoFirstPicture;
         }},
        {"its one picture named with b",
         [](const Button &b) {
             // The marker has to be tested too, because in an ordinary pair the second picture
             // also ends in b.song, as 02b.song does.
             return b.opens.target == Target::DualView && valueOf(b.opens, Field::PictureA1) == kNoFirstPicture
                    && valueOf(b.opens, Field::PictureA2).endsWith(QLatin1String("b.song"));
         }},
        {"two pictures per view",
         [](const Button &b) {
             // Without the target test, buttons of other viewers would count, since their missing
             // PictureA1 reads as empty and so differs from the marker.
             return b.opens.target == Target::DualView && valueOf(b.opens, Field::PictureA1) != kNoFirstPicture;
         }},
    };
    // A misspelt property would otherwise fetch an empty std::function, and calling that throws.
    QVERIFY(properties.contains(property));
    QStringList found;
    for (const Screen &screen : allScreens())
        if (screen.chapter == chapter)
            for (int k = 0; k < screen.buttons.size(); ++k)
                if (properties.value(property)(screen.buttons.at(k)))
                    found << where(screen, k);
    // Compares both ways: an exception that is gone and a new one that is not listed both fail.
    QCOMPARE(found, buttons);
}

void TestCatalog::everyPathIsOnTheSampleDisc()
{
    QString error;
    const sampledisc::FileList list = sampledisc::FileList::load(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!list.entries().isEmpty());

    // Slips are gathered and compared at the end, so one run reports them all. A QVERIFY inside
    // the lambda below would leave only the lambda, not the test.
    QStringList missing;
    QStringList misfits;
    // A default QSize is invalid, so a call without a size checks only that the path is listed.
    const auto check = [&](const QString &at, const QString &path, QSize shownIn = {}) {
        const sampledisc::FileEntry *entry = list.find(listPath(path));
        if (!entry)
            missing << at + QLatin1Char(' ') + path;
        else if (shownIn.isValid() && entry->size != shownIn)
            misfits << QStringLiteral("%1 %2 is %3x%4, shown in %5x%6")
                           .arg(at, path)
                           .arg(entry->size.width())
                           .arg(entry->size.height())
                           .arg(shownIn.width())
                           .arg(shownIn.height());
    };
    // Screen carries no background, so the pages are read directly here; it must fill the whole
    // stage.
    for (const SectionPage &page : sectionPages())
        check(page.name, page.background, QSize(800, 600));
    for (const Screen &screen : allScreens()) {
        for (int k = 0; k < screen.buttons.size(); ++k) {
            const Button &button = screen.buttons.at(k);
            const QString at = where(screen, k);
            // The list gives each picture the size of the box that shows it.
            check(at, button.picture, button.place.size());
            if (!button.preview.isEmpty())
                check(at + QStringLiteral(" preview"), button.preview, QSize(240, 180));
            // Names built from a prefix and a page number are checked one by one, so a PageCount
            // that is too high shows up as missing files. Their sizes are not compared.
            for (const QString &file : filesNamedBy(button.opens))
                check(at, file);
        }
    }
    QCOMPARE(missing, QStringList{});
    QCOMPARE(misfits, QStringList{});
}

// The reverse of everyPathIsOnTheSampleDisc: it gathers all names the catalog can produce and
// looks for listed chapter files that are not among them, such as the last page of a lesson whose
// PageCount is too low.
void TestCatalog::everyChapterFileOfTheSampleDiscIsNamed()
{
    QString error;
    const sampledisc::FileList list = sampledisc::FileList::load(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Held in lower case, as are the entries when looked up, because the catalog's own spelling
    // varies: Frm01's summary has Disk1 where other buttons have disk1.
    QSet<QString> named;
    for (const SectionPage &page : sectionPages())
        named << listPath(page.background).toLower();
    for (const Screen &screen : allScreens())
        for (const Button &button : screen.buttons) {
            named << listPath(button.picture).toLower();
            if (!button.preview.isEmpty())
                named << listPath(button.preview).toLower();
            for (const QString &file : filesNamedBy(button.opens))
                named << listPath(file).toLower();
        }
    // The chapter directories hold the catalog's files and, besides them, only the
    // fixed slides of Frm0301.
    const QRegularExpression chapterFile(QStringLiteral(R"(^temp\\disk\d\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // In the raw string two backslashes match one. The pattern is anchored at both ends and allows
    // one digit, so it excuses names like temp\disk3\menu\nrty01.jpg and temp\disk3\wav\nrty-1.wav
    // but no longer ones.
    const QRegularExpression slides(QStringLiteral(R"(^temp\\disk3\\(menu\\nrty0\d\.jpg|wav\\nrty-\d\.wav)$)"),
                                    QRegularExpression::CaseInsensitiveOption);
    QStringList unnamed;
    // Entries outside the temp\disk directories are passed over; the remaining ones must be a
    // slide or a named file.
    for (const sampledisc::FileEntry &entry : list.entries())
        if (chapterFile.match(entry.programPath).hasMatch() && !slides.match(entry.programPath).hasMatch()
            && !named.contains(entry.programPath.toLower()))
            unnamed << entry.programPath;
    QCOMPARE(unnamed, QStringList{});
}

// Runs with a QCoreApplication and needs no display; the points, sizes and rectangles used here
// are Qt Core types. The moc file is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
