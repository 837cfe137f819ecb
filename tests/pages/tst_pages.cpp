// A walk over every chapter menu and section page on the sample disc: each opens
// from its button, loads only files the disc has, puts its buttons where the
// course's layouts say, and goes back; the hover previews; the music state.

#include "catalog/catalog.h"
#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "pages/chaptermenu.h"
#include "pages/sectionpage.h"
#include "widgets/appwindow.h"
#include "widgets/buttonarray.h"
#include "disc/directoryroot.h"
#include "disc/imageroot.h"
#include "widgets/picturebox.h"
#include "sampledisc/filelist.h"
#include "sampledisc/samplekey.h"
#include "shell/coursegraph.h"
#include "shell/mainmenu.h"
#include "support/recordingbackend.h"
#include "support/recordingroot.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::RecordingRoot;

namespace {

// The sample disc as a directory, or as its ISO image.
std::shared_ptr<DiscRoot> sampleDisc(bool image)
{
    if (image)
        return ImageRoot::open(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"), nullptr);
    return std::make_shared<DirectoryRoot>(qEnvironmentVariable("TUXELAN_SAMPLE_DISC"));
}

// The name the music's player goes by in the recording backend: it looks up the player and its
// calls, and it begins each line of the music in the log.
const QString kMusic = QStringLiteral("FrmMain.MMControl1");

// A whole course run on the sample disc, with the main menu on top. Each test makes its own, so no
// screen, log or music state carries over. The references at the end are bound to parts of
// `course`, so `course` has to stay declared before them.
struct Walk {
    explicit Walk(QSize screen, bool image = false)
    {
        // The same recording root is kept here and mapped as drive d below, which is how
        // unlisted() sees what the screens open through the drives.
        disc = std::make_shared<RecordingRoot>(sampleDisc(image));
        // Drive c is a fresh temporary directory that is removed with the walk.
        drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work.path(), true));
        drives.map(QLatin1Char('d'), disc);
        // The letter has to be the one the disc is mapped to above; the expected picture paths in
        // the tests begin with it too.
        state.DiscDrive = QStringLiteral("d");
        window.resize(screen);
        window.show();
        // Built only after the drives and the disc's letter are set, so that whatever the menu
        // opens, even while it is being made, is looked for on the sample disc and recorded.
        auto menu = std::make_unique<MainMenu>(context);
        // Taken before the move, which leaves `menu` empty. The window owns the menu from then on,
        // and this pointer serves as long as the main menu stays at the bottom of the stack.
        mainMenu = menu.get();
        window.push(std::move(menu), {});
    }
    // Files opened since the last call that the sample disc's list does not have.
    QStringList unlisted()
    {
        QStringList result;
        for (const QString &path : disc->opened())
            if (!list.find(path))
                result.append(path);
        // Without this a file opened by one screen would be reported again for each screen after
        // it.
        disc->clear();
        return result;
    }
    // An empty name when no screen is left, so that a comparison fails with both values shown
    // instead of the test crashing on a null pointer.
    QString top() const { return window.top() ? window.top()->name() : QString(); }

    sampledisc::FileList list = sampledisc::FileList::load();
    QTemporaryDir work;
    std::shared_ptr<RecordingRoot> disc;
    CourseGraph course{DriveMap(), std::make_unique<RecordingBackend>(), sampledisc::kSampleScrambleKey};
    DriveMap &drives = course.drives();
    // The cast is unchecked: it holds because `course` is given a RecordingBackend two lines up,
    // and has to change with it.
    RecordingBackend &media = static_cast<RecordingBackend &>(course.media());
    AppState &state = course.state();
    ScreenContext &context = course.context();
    AppWindow &window = course.window();
    MainMenu *mainMenu = nullptr;
};

bool haveSampleDisc()
{
    // A marker file is looked for, not just the directory: a directory without it counts as not
    // built.
    return QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete"));
}

// Where a button of the current top screen sits on the screen.
QRect onScreen(const Walk &walk, QWidget *widget)
{
    // Measured from the window's own corner, so it makes no difference where the window manager
    // puts the window.
    return QRect(widget->mapTo(&walk.window, QPoint(0, 0)), widget->size());
}

} // namespace

class TestPages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyMenuAndPageOpensAndGoesBack_data();
    void everyMenuAndPageOpensAndGoesBack();
    void placesFromTheLayouts_data();
    void placesFromTheLayouts();
    void previewFlashesWithinOneEvent_data();
    void previewFlashesWithinOneEvent();
    void musicStateAcrossLevels();
};

// Qt Test runs this before each row of each test, and a skip here keeps that row's body from
// running.
void TestPages::init()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
}

void TestPages::everyMenuAndPageOpensAndGoesBack_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("image");
    QTest::newRow("800x600") << QSize(800, 600) << false;
    QTest::newRow("1024x768") << QSize(1024, 768) << false;
    // The image is optional: init() asks only for the directory, so without an image this row is
    // left out and the others still run.
    if (QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE")))
        QTest::newRow("1024x768, the disc's image") << QSize(1024, 768) << true;
}

void TestPages::everyMenuAndPageOpensAndGoesBack()
{
    QFETCH(QSize, screen);
    QFETCH(bool, image);
    Walk walk(screen, image);
    // With an empty list every opened file would count as unlisted; this tells a list that did not
    // load from a screen that opens a wrong file.
    QVERIFY(!walk.list.entries().isEmpty());
    // Checks what the main menu opened, and empties the record so that the first chapter starts
    // clean.
    QCOMPARE(walk.unlisted(), QStringList{});
    // The stage keeps its 800x600 size and is centred: at 1024x768 its corner is at (112, 84), at
    // 800x600 it is at (0, 0).
    const QPoint stageAt((screen.width() - 800) / 2, (screen.height() - 600) / 2);
    int pagesSeen = 0;
    for (int chapter = 1; chapter <= 8; ++chapter) {
        // Chapters count from 1 and buttons from 0: chapter 3 is button 2, and its menu is named
        // Frm03.
        walk.mainMenu->buttons()->click(chapter - 1);
        const QString menuName = QStringLiteral("Frm%1").arg(chapter, 2, 10, QLatin1Char('0'));
        QCOMPARE(walk.top(), menuName);
        auto *menu = qobject_cast<ChapterMenu *>(walk.window.top());
        QVERIFY(menu);
        QCOMPARE(onScreen(walk, menu->stage()), QRect(stageAt, QSize(800, 600)));
        QCOMPARE(menu->buttons()->count(), catalog::chapterMenu(chapter).buttons.size());
        QVERIFY2(walk.unlisted().isEmpty(), qPrintable(menuName));

        const auto &entries = catalog::chapterMenu(chapter).buttons;
        for (int i = 0; i < entries.size(); ++i) {
            // Buttons that lead elsewhere are passed over, but `i` still counts them, since it is
            // the button's index as well as the entry's.
            if (entries.at(i).opens.target != catalog::Target::SectionPage)
                continue;
            menu->buttons()->click(i);
            QCOMPARE(walk.top(), entries.at(i).opens.page);
            auto *page = qobject_cast<SectionPage *>(walk.window.top());
            QVERIFY(page);
            QVERIFY2(page->stage()->hasPicture(), qPrintable(page->name()));
            // Goes by the indexes the array reports, so nothing here assumes that they start at 0
            // or have no gaps.
            for (int k : page->buttons()->indexes())
                QVERIFY2(!page->buttons()->at(k)->picture().isNull(),
                         qPrintable(QStringLiteral("%1 button %2").arg(page->name()).arg(k)));
            // Asked once and kept: the call empties the record, so a second one for the message
            // would have nothing to name.
            const QStringList unlisted = walk.unlisted();
            QVERIFY2(unlisted.isEmpty(), qPrintable(page->name() + QStringLiteral(": ") + unlisted.join(QLatin1Char(' '))));
            page->backButton()->click();
            QCOMPARE(walk.top(), menuName);
            ++pagesSeen;
        }
        menu->backButton()->click();
        QCOMPARE(walk.top(), QStringLiteral("FrmMain"));
    }
    // Counts the openings, one for each button that leads to a section page. Against the
    // catalogue's own count it shows up a page that no menu reaches, and a walk that skipped its
    // pages.
    QCOMPARE(pagesSeen, 31);
    QCOMPARE(catalog::sectionPages().size(), 31);
}

void TestPages::placesFromTheLayouts_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("button"); // -1 Back, -2 music
    QTest::addColumn<QRect>("place");
    QTest::newRow("Frm0102 button 4") << "Frm0102" << 4 << QRect(560, 280, 105, 81);
    QTest::newRow("Frm0103 button 14") << "Frm0103" << 14 << QRect(651, 283, 105, 81);
    QTest::newRow("Frm0103 Back") << "Frm0103" << -1 << QRect(611, 531, 121, 40);
    QTest::newRow("Frm0104 music") << "Frm0104" << -2 << QRect(744, 544, 25, 25);
    QTest::newRow("Frm0105 button 10") << "Frm0105" << 10 << QRect(208, 296, 105, 81);
    QTest::newRow("Frm0106 button 7") << "Frm0106" << 7 << QRect(568, 344, 105, 81);
    QTest::newRow("Frm0203 button 3") << "Frm0203" << 3 << QRect(356, 264, 105, 81);
    QTest::newRow("Frm0302 button 1") << "Frm0302" << 1 << QRect(275, 8, 105, 105);
    QTest::newRow("Frm0306 button 0") << "Frm0306" << 0 << QRect(328, 224, 105, 105);
    QTest::newRow("Frm0406 button 3") << "Frm0406" << 3 << QRect(120, 228, 105, 105);
    QTest::newRow("Frm0503 button 20") << "Frm0503" << 20 << QRect(56, 472, 105, 105);
    QTest::newRow("Frm0505 button 15") << "Frm0505" << 15 << QRect(216, 376, 105, 105);
    QTest::newRow("Frm0505 Back") << "Frm0505" << -1 << QRect(608, 536, 121, 40);
    QTest::newRow("Frm0601 button 2") << "Frm0601" << 2 << QRect(267, 339, 265, 41);
    QTest::newRow("Frm0601 Back") << "Frm0601" << -1 << QRect(339, 480, 121, 40);
    QTest::newRow("Frm0603 music") << "Frm0603" << -2 << QRect(752, 552, 25, 25);
    QTest::newRow("Frm0706 button 2") << "Frm0706" << 2 << QRect(256, 339, 289, 41);
}

void TestPages::placesFromTheLayouts()
{
    QFETCH(QString, page);
    QFETCH(int, button);
    QFETCH(QRect, place);
    for (const QSize screen : {QSize(800, 600), QSize(1024, 768)}) {
        Walk walk(screen);
        const QPoint stageAt((screen.width() - 800) / 2, (screen.height() - 600) / 2);
        // The two digits after "Frm" are the chapter: "Frm0503" gives 5, opened by main menu
        // button 4.
        const int chapter = page.mid(3, 2).toInt();
        walk.mainMenu->buttons()->click(chapter - 1);
        auto *menu = qobject_cast<ChapterMenu *>(walk.window.top());
        QVERIFY(menu);
        const auto &entries = catalog::chapterMenu(chapter).buttons;
        // The button is found by the page it opens. If no entry opens that page the chapter menu
        // stays on top, and the cast below gives null.
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).opens.page == page)
                menu->buttons()->click(i);
        auto *shown = qobject_cast<SectionPage *>(walk.window.top());
        QVERIFY(shown);
        QCOMPARE(shown->name(), page);
        // The casts give the three branches one type, which the conditional operator needs. -1 and
        // -2 are free to stand for Back and music because a button's index is never negative.
        QWidget *widget = button == -1 ? static_cast<QWidget *>(shown->backButton())
                          : button == -2 ? static_cast<QWidget *>(shown->musicButton())
                                         : shown->buttons()->at(button);
        QVERIFY(widget);
        // The places are given on the stage: (560, 280) is expected there at 800x600, and at (672,
        // 364) at 1024x768.
        QCOMPARE(onScreen(walk, widget), place.translated(stageAt));
    }
}

void TestPages::previewFlashesWithinOneEvent_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("preview");
    // On most of these pages the file number is the button's index plus one, in two digits: 8
    // gives 09.jpg, 9 gives 10.jpg. The directory need not follow the page's name, and Frm0203
    // starts at 04.
    QTest::newRow("Frm0103 button 8") << "Frm0103" << 8 << "d:\\temp\\disk1\\menu\\zxx18\\09.jpg";
    QTest::newRow("Frm0103 button 9, tens digit 1") << "Frm0103" << 9 << "d:\\temp\\disk1\\menu\\zxx18\\10.jpg";
    QTest::newRow("Frm0105 previews from xmx14") << "Frm0105" << 13 << "d:\\temp\\disk1\\menu\\xmx14\\14.jpg";
    QTest::newRow("Frm0203 button 0 is item 04") << "Frm0203" << 0 << "d:\\temp\\disk2\\menu\\04.jpg";
    QTest::newRow("Frm0505 button 9") << "Frm0505" << 9 << "d:\\temp\\disk5\\map\\5b\\10.jpg";
}

void TestPages::previewFlashesWithinOneEvent()
{
    QFETCH(QString, page);
    QFETCH(int, button);
    QFETCH(QString, preview);
    for (const QSize screen : {QSize(800, 600), QSize(1024, 768)}) {
        Walk walk(screen);
        const int chapter = page.mid(3, 2).toInt();
        walk.mainMenu->buttons()->click(chapter - 1);
        auto *menu = qobject_cast<ChapterMenu *>(walk.window.top());
        const auto &entries = catalog::chapterMenu(chapter).buttons;
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).opens.page == page)
                menu->buttons()->click(i);
        auto *shown = qobject_cast<SectionPage *>(walk.window.top());
        QVERIFY(shown);
        PictureBox *box = shown->previewBox();
        QVERIFY(box);
        QCOMPARE(box->size(), QSize(240, 180));
        const QPoint stageAt((screen.width() - 800) / 2, (screen.height() - 600) / 2);
        // The stage's bottom left corner: 420 and the box's height of 180 make 600.
        QCOMPARE(box->mapTo(&walk.window, QPoint(0, 0)), stageAt + QPoint(0, 420));
        QVERIFY(!box->isVisible());

        QStringList flashed;
        bool visibleWithPicture = false;
        // The preview is gone again by the time the event has been handled, so this callback is
        // the one place where the test can see it up.
        shown->previewShown = [&](const QString &path) {
            flashed.append(path);
            visibleWithPicture = box->isVisible() && box->hasPicture();
        };
        QMouseEvent move(QEvent::MouseMove, QPointF(12, 12), QPointF(12, 12), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() calls the handlers directly and returns when they are done. No event loop or
        // timer runs in between, so what is checked below happened within this one move.
        QCoreApplication::sendEvent(shown->buttons()->at(button), &move);
        QVERIFY(!flashed.isEmpty());
        // Only the last preview is compared, as the handling may show more than one;
        // `visibleWithPicture` is from that last one too.
        QCOMPARE(flashed.last(), preview);
        QVERIFY(visibleWithPicture);
        QVERIFY(!box->isVisible());
        QVERIFY(!box->hasPicture());
    }
}

void TestPages::musicStateAcrossLevels()
{
    Walk walk(QSize(800, 600));
    walk.mainMenu->buttons()->click(2); // chapter 3
    auto *menu = qobject_cast<ChapterMenu *>(walk.window.top());
    QVERIFY(menu);
    QCOMPARE(menu->musicButton()->picturePath(), QStringLiteral("d:\\temp\\menu\\nyin.jpg"));
    menu->buttons()->click(1); // Frm0302
    auto *page = qobject_cast<SectionPage *>(walk.window.top());
    QVERIFY(page);
    // Drops what was logged as the walk started, so that the lists compared below begin with the
    // switching off.
    walk.media.clearLog();
    page->musicButton()->click();
    QCOMPARE(walk.state.MusicOn, kFalse);
    // The music is closed, not paused: nothing of it is left to hear.
    QVERIFY(!walk.media.player(kMusic));
    QCOMPARE(walk.media.lines(), QStringList{"FrmMain.MMControl1: close"});
    QCOMPARE(page->musicButton()->picturePath(), QStringLiteral("d:\\temp\\menu\\yin.jpg"));
    // The menu was made while its button still showed nyin.jpg, so this checks that a screen
    // uncovered by Back takes up the changed state.
    page->backButton()->click();
    QCOMPARE(menu->musicButton()->picturePath(), QStringLiteral("d:\\temp\\menu\\yin.jpg"));
    menu->backButton()->click();
    QCOMPARE(walk.mainMenu->musicButtons()->at(0)->picturePath(), QStringLiteral("d:\\temp\\menu\\yin.jpg"));
    // Back never touches the music.
    QCOMPARE(walk.media.lines(), QStringList{"FrmMain.MMControl1: close"});
    // Switched on again from the chapter menu, it starts from the beginning.
    walk.mainMenu->buttons()->click(2);
    // Fetched again: Back took the earlier menu off the window, and the old pointer must not be
    // used for the one opened now.
    menu = qobject_cast<ChapterMenu *>(walk.window.top());
    menu->musicButton()->click();
    QCOMPARE(walk.state.MusicOn, kTrue);
    QVERIFY(walk.media.isPlaying(kMusic));
    // Everything since the log was cleared: the close from the section page, then the new start.
    // The rewind before the play is what puts it at the beginning.
    QCOMPARE(walk.media.calls(kMusic), (QStringList{"close", "open mm.wav", "rewind", "play"}));
}

// The screens are widgets and need the QApplication that this macro makes.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
