// The paged picture viewer FrmBfBMP1 and the lesson viewer FrmJj, which steps its
// pages the same way: one table of page steps run on both, with the existence
// test of the next page and its button quirks; then the lesson's devices and
// its loops.

#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "support/viewerfixture.h"
#include "viewers/lessonviewer.h"

#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::ViewerFixture;

namespace {

// Frm0706's second set, and the chapter 7 lesson.
const QString kPagedPrefix = QStringLiteral(":\\temp\\disk7\\map\\gd0");
// The three lesson prefixes already end in the 0 before the page number, so page 2 has the files
// jj02.song, jj02.avi and 02.wav.
const QString kLessonPictures = QStringLiteral(":\\temp\\disk7\\map\\jj0");
const QString kLessonClips = QStringLiteral(":\\temp\\disk7\\avi\\jj0");
const QString kLessonSounds = QStringLiteral(":\\temp\\disk7\\wav\\0");

const QString kNarration = QStringLiteral("FrmJj.MMControl1");
const QString kClip = QStringLiteral("FrmJj.MMControl2");

// Indexes for ViewerFixture::press(). Previous and Next have the same index in both viewers, which
// lets pageSteps() press 0 and 1 without asking which one is open. Return differs: 2 against 3.
enum PagedButton { PagedPrevious = 0, PagedNext = 1, PagedReturn = 2 };
enum LessonButton { LessonPrevious = 0, LessonNext = 1, LessonPause = 2, LessonReturn = 3 };

QString pagePicture(catalog::Target target, int page)
{
    return (target == catalog::Target::Lesson ? kLessonPictures : kPagedPrefix) + QString::number(page) + ".song";
}

// Opens the viewer on pages `present` (their pictures, and for the lesson their
// clips and narrations) with `pageCount` announced.
Viewer *openPages(ViewerFixture &f, catalog::Target target, qint16 pageCount, const QList<int> &present)
{
    // The files must be on the disc before f.open(), because the viewer reads page 1 while it
    // loads. A page left out of `present` has no picture, clip or narration at all.
    for (int page : present) {
        f.addDiscFile(pagePicture(target, page));
        if (target == catalog::Target::Lesson) {
            f.addDiscFile(kLessonClips + QString::number(page) + ".avi");
            f.addDiscFile(kLessonSounds + QString::number(page) + ".wav");
        }
    }
    // The announced count is not checked against `present`: 4 with {1, 2} announces two pages that
    // do not exist, which the rows on missing pages rely on.
    f.request.PageCount = pageCount;
    if (target == catalog::Target::Lesson) {
        // The request takes bare prefixes; page number and extension are added by the viewer, as
        // the log's "open jj01.avi" shows.
        f.request.PicturePath = ViewerFixture::onDisc(kLessonPictures);
        f.request.ClipPath = ViewerFixture::onDisc(kLessonClips);
        f.request.SoundPath = ViewerFixture::onDisc(kLessonSounds);
    } else {
        f.request.PicturePath = ViewerFixture::onDisc(kPagedPrefix);
    }
    return f.open(target);
}

// Log of one page step in the lesson. Both devices are closed first, narration before clip; then
// the clip is opened and started before the narration. The first page loaded does not fit this
// list, since nothing of the lesson's is open yet and the closes are absent.
QStringList showPage(int page)
{
    const QString n = QString::number(page);
    return {"FrmJj.MMControl1: close",          "FrmJj.MMControl2: close",
            "FrmJj.MMControl2: open jj0" + n + ".avi", "FrmJj.MMControl2: rewind",
            "FrmJj.MMControl2: play",           "FrmJj.MMControl1: open 0" + n + ".wav",
            "FrmJj.MMControl1: rewind",           "FrmJj.MMControl1: play"};
}

} // namespace

// Qt Test runs a slot once for each row filled in by the slot of the same name plus _data. The
// tests build their own ViewerFixture, so no disc, log or button state passes from one row to the
// next.
class TestPagedViewers : public QObject {
    Q_OBJECT
private slots:
    void pageSteps_data();
    void pageSteps();
    void lessonCommands_data();
    void lessonCommands();
    void lessonLoopsClipAndNarrationEachOnItsOwn();
};

void TestPagedViewers::pageSteps_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QString>("presses"); // P = Previous page, N = Next page
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("previousUp");
    QTest::addColumn<bool>("nextUp");

    struct Row {
        const char *name;
        int pageCount;
        QList<int> present;
        const char *presses;
        int page;
        bool previousUp;
        bool nextUp;
    };
    // A press that finds no page still changes the buttons. With 3 announced and {1, 2} present,
    // the second N looks for page 3, the last one announced: page 2 stays and Next goes. With 4
    // announced, page 3 is not the last, so Next stays up. With page 2 missing, N keeps page 1 but
    // brings Previous up.
    const Row rows[] = {
        {"3 pages: load", 3, {1, 2, 3}, "", 1, false, true},
        {"3 pages: next", 3, {1, 2, 3}, "N", 2, true, true},
        {"3 pages: next onto the last page", 3, {1, 2, 3}, "NN", 3, true, false},
        {"3 pages: back from the last page", 3, {1, 2, 3}, "NNP", 2, true, true},
        {"3 pages: back onto page 1", 3, {1, 2, 3}, "NNPP", 1, false, true},
        {"page 3 missing: next on page 2 hides Next and stays", 3, {1, 2}, "NN", 2, true, false},
        {"more pages announced than files: Next stays up", 4, {1, 2}, "NNN", 2, true, true},
        {"page 2 missing: Previous comes up on page 1", 3, {1, 3}, "N", 1, true, true},
        {"page 2 missing: Previous then keeps page 1", 3, {1, 3}, "NP", 1, true, true},
        {"7 pages: to the last", 7, {1, 2, 3, 4, 5, 6, 7}, "NNNNNN", 7, true, false},
    };
    // Ten rows on two viewers make twenty tests, and the viewer's name in the tag keeps them
    // apart. The target travels as an int, which pageSteps() casts back.
    for (int target : {int(catalog::Target::PagedPictures), int(catalog::Target::Lesson)}) {
        const char *viewer = target == int(catalog::Target::Lesson) ? "FrmJj" : "FrmBfBMP1";
        for (const Row &row : rows)
            QTest::addRow("%s, %s", viewer, row.name) << target << row.pageCount << row.present
                                                      << QString::fromLatin1(row.presses) << row.page
                                                      << row.previousUp << row.nextUp;
    }
}

void TestPagedViewers::pageSteps()
{
    QFETCH(int, target);
    QFETCH(int, pageCount);
    QFETCH(QList<int>, present);
    QFETCH(QString, presses);
    QFETCH(int, page);
    QFETCH(bool, previousUp);
    QFETCH(bool, nextUp);
    const auto kind = catalog::Target(target);
    ViewerFixture f;
    Viewer *viewer = openPages(f, kind, qint16(pageCount), present);
    QVERIFY(viewer);
    // A hidden button fails the row, so a row can press only what is up at that moment: with three
    // pages present "NNP" works, while "NNN" would fail on page 3.
    for (QChar press : presses)
        QVERIFY2(f.press(press == QLatin1Char('P') ? 0 : 1), "the button to press is hidden");

    QVERIFY(f.shows(f.box("Picture2"), pagePicture(kind, page)));
    QVERIFY(f.holds("01.bmp", pagePicture(kind, page)));
    // Every step reads the page in view anew, also one that was taken back.
    QStringList pictures;
    // The lesson opens clips and narrations too; the extension filter leaves the page pictures
    // alone in the count.
    for (const QString &path : f.disc->opened())
        if (path.endsWith(QLatin1String(".song")))
            pictures.append(path);
    // One picture for the load and one for each press, even a press that stays: "NNN" with 4
    // announced and {1, 2} present reads pages 1, 2, 2, 2.
    QCOMPARE(pictures.size(), presses.size() + 1);
    // opened() lists paths without the leading ":\", so it is put back before comparing.
    QCOMPARE(QStringLiteral(":\\") + pictures.last(), pagePicture(kind, page));
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false if a
    // parent were not shown.
    QCOMPARE(!f.button(0)->isHidden(), previousUp);
    QCOMPARE(!f.button(1)->isHidden(), nextUp);
}

void TestPagedViewers::lessonCommands_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("press"); // -1: only open the viewer
    QTest::addColumn<QStringList>("lines");

    // With -1 the log is not cleared, so it holds the whole opening: the music is paused before
    // the lesson's devices start and closed after them.
    QTest::newRow("load and activation")
        << "" << -1
        << QStringList{"FrmMain.MMControl1: pause",  "FrmJj.MMControl2: open jj01.avi", "FrmJj.MMControl2: rewind",
                       "FrmJj.MMControl2: play",     "FrmJj.MMControl1: open 01.wav",   "FrmJj.MMControl1: rewind",
                       "FrmJj.MMControl1: play",     "FrmMain.MMControl1: close"};
    QTest::newRow("next page") << "" << int(LessonNext) << showPage(2);
    QTest::newRow("previous page") << "N" << int(LessonPrevious) << showPage(1);
    // The N in `before` leads to page 2. The tested press finds no page 3, yet closes, reopens and
    // plays page 2 from its beginning.
    QTest::newRow("next on the last page there is restarts it") << "N" << int(LessonNext) << showPage(2);
    QTest::newRow("pause") << "" << int(LessonPause)
                           << QStringList{"FrmJj.MMControl1: pause", "FrmJj.MMControl2: pause"};
    QTest::newRow("return") << "" << int(LessonReturn)
                            << QStringList{"FrmJj.MMControl1: close", "FrmJj.MMControl2: close"};
}

void TestPagedViewers::lessonCommands()
{
    QFETCH(QString, before);
    QFETCH(int, press);
    QFETCH(QStringList, lines);
    ViewerFixture f;
    // Four pages announced, two on the disc.
    auto *lesson = qobject_cast<LessonViewer *>(openPages(f, catalog::Target::Lesson, 4, {1, 2}));
    // qobject_cast gives null both for a viewer that did not open and for one of another type, so
    // this check covers both.
    QVERIFY(lesson);
    QCOMPARE(lesson->clip()->display(), f.box("Picture1"));
    if (press >= 0) {
        for (QChar step : before)
            QVERIFY(f.press(step == QLatin1Char('P') ? LessonPrevious : LessonNext));
        // Drops the lines of the opening and of the `before` steps, leaving those of the tested
        // press for the comparison.
        f.media.clearLog();
        QVERIFY(f.press(press));
    }
    QCOMPARE(f.media.lines(), lines);
    // The pointer is still read after Return, so the test needs unloading to leave the object
    // alive for the moment.
    QCOMPARE(lesson->isUnloaded(), press == LessonReturn);
    // What is heard and seen: the page's clip and narration, unless paused or gone.
    const bool playing = press != LessonPause && press != LessonReturn;
    QCOMPARE(f.media.isPlaying(kNarration), playing);
    QCOMPARE(f.media.isPlaying(kClip), playing);
    QVERIFY(!f.media.isPlaying(QStringLiteral("FrmMain.MMControl1")));
}

void TestPagedViewers::lessonLoopsClipAndNarrationEachOnItsOwn()
{
    ViewerFixture f;
    auto *lesson = qobject_cast<LessonViewer *>(openPages(f, catalog::Target::Lesson, 2, {1, 2}));
    QVERIFY(lesson);
    f.media.clearLog();

    // The narration ends twice and the clip once, with settle() after each end so that the restart
    // can run. Unequal counts show that neither device restarts the other: four narration lines
    // and two clip lines are expected.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.media.finishPlay(kNarration));
        ViewerFixture::settle();
    }
    QVERIFY(f.media.finishPlay(kClip));
    ViewerFixture::settle();
    // Each starts again from its first frame, on its own end only.
    QCOMPARE(f.takeLines(), (QStringList{"FrmJj.MMControl1: rewind", "FrmJj.MMControl1: play",
                                         "FrmJj.MMControl1: rewind", "FrmJj.MMControl1: play",
                                         "FrmJj.MMControl2: rewind", "FrmJj.MMControl2: play"}));
    QVERIFY(f.media.isPlaying(kNarration));
    QVERIFY(f.media.isPlaying(kClip));

    // Other codes do nothing, and so do the plays that a page change cut short.
    emit lesson->narration()->done(MMControl::Aborted);
    emit lesson->clip()->done(MMControl::Failure);
    QVERIFY(f.press(LessonNext));
    // The page step's own lines are dropped before settle(), so a late restart from one of the
    // plays it cut would stand alone in the log.
    f.media.clearLog();
    ViewerFixture::settle();
    QCOMPARE(f.takeLines(), QStringList{});

    // Paused, then stepped: both play again on the new page.
    QVERIFY(f.press(LessonPause));
    QVERIFY(!f.media.isPlaying(kNarration));
    // The step goes from page 2 back to page 1; the pause must not carry over to the page it
    // opens.
    QVERIFY(f.press(LessonPrevious));
    QVERIFY(f.media.isPlaying(kNarration));
    QVERIFY(f.media.isPlaying(kClip));
}

// QTEST_MAIN supplies main(). The moc file is included below because the Q_OBJECT class stands in
// a source file, not in a header.
QTEST_MAIN(TestPagedViewers)
#include "tst_pagedviewers.moc"
