// The screens around the course: splash, introduction, main menu with its music,
// and the exit screen, driven through their handlers on the recording back end.

#include "core/disclocator.h"
#include "course/backgroundmusic.h"
#include "widgets/buttonarray.h"
#include "widgets/intervaltimer.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "pictures/picturefile.h"
#include "shell/exitscreen.h"
#include "shell/introductionscreen.h"
#include "shell/mainmenu.h"
#include "shell/splashscreen.h"
#include "support/screenfixture.h"

#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::ScreenFixture;

namespace {

// Drives the screens around the course by clicks, emitted signals and finished plays, and compares
// the commands sent to the media devices, in order. A ScreenFixture supplies the window, the fake
// drives, the recording back end and the state the screens share. A test pushes a screen onto the
// window's stack, keeps a plain pointer to it, acts on its widgets and reads the stack and the
// log. Notifications of plays come through the event queue, so settle() has to run before their
// effect can be checked. These names pick out one device's lines in the log.
const QString kBeg = QStringLiteral("FrmBeg.MMControl2");
const QString kRis = QStringLiteral("FrmRis.MMControl1");
const QString kMusic = QStringLiteral("FrmMain.MMControl1");
const QString kEnd = QStringLiteral("FrmEnd.MMControl1");

QString topName(const ScreenFixture &f)
{
    return f.window.top() ? f.window.top()->name() : QString();
}

void click(QWidget *widget, QPoint at = QPoint(5, 5))
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// Pumps the queued done notifications.
void settle()
{
    // More than one round, because handling one notification may queue another. Deferred deletions
    // are not delivered by this.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The window takes the menu over, so the returned pointer is good only until the menu is unloaded
// and deleted.
MainMenu *showMainMenu(ScreenFixture &f)
{
    auto menu = std::make_unique<MainMenu>(f.context);
    MainMenu *pointer = menu.get();
    f.window.push(std::move(menu), {});
    return pointer;
}

QColor stageColour(Screen *screen)
{
    return screen->stage()->picture().pixelColor(screen->stage()->picture().rect().center());
}

} // namespace

class TestShellScreens : public QObject {
    Q_OBJECT
private slots:
    void splashPlaysThenWaitsFiveSeconds();
    void musicOutlivesTheMainMenusDevice();
    void clickOnTheVideoOpensTheIntroductionAtOnce();
    void splashBoxIsCentred_data();
    void splashBoxIsCentred();
    void narrationEndOpensTheMainMenu_data();
    void narrationEndOpensTheMainMenu();
    void mainMenuStartsTheMusic();
    void musicLoopsOnlyAfterAPlayRanToItsEnd();
    void toggleSendsCommandsThenPictureThenFlag();
    void wrongDiscShowsTheExitPictureAndEnds_data();
    void wrongDiscShowsTheExitPictureAndEnds();
    void exitSequenceDeletesTheWorkingFilesInOrder();
    void exitSequenceWithNoWorkingFiles();
    void exitScreenLoopsItsSoundAndClosesOnlyOnThePicture();
};

void TestShellScreens::splashPlaysThenWaitsFiveSeconds()
{
    ScreenFixture f;
    auto splash = std::make_unique<SplashScreen>(f.context);
    SplashScreen *beg = splash.get();
    f.window.push(std::move(splash), {});
    QCOMPARE(f.media.calls(kBeg), (QStringList{"open star.avi", "rewind", "play"}));
    QVERIFY(f.media.isPlaying(kBeg));
    QCOMPARE(beg->videoDevice()->openFile(), QStringLiteral("d:\\temp\\star.avi"));
    QCOMPARE(beg->videoDevice()->display(), beg->videoBox());
    QCOMPARE(beg->timer()->intervalMs(), 0);

    // Any end of the video starts the five-second timer, whatever its code.
    emit beg->videoDevice()->done(MMControl::Aborted);
    QCOMPARE(beg->timer()->intervalMs(), 5000);
    QCOMPARE(topName(f), QStringLiteral("FrmBeg"));

    // The tick opens the introduction, whose activation unloads the splash.
    QMetaObject::invokeMethod(beg->timer(), "timeout"); // the tick, without waiting five seconds
    QCOMPARE(topName(f), QStringLiteral("FrmRis"));
    // Depth 1 shows that the introduction took the splash's place instead of lying on top of it.
    QCOMPARE(f.window.depth(), 1);
    QVERIFY(beg->isUnloaded());
    QVERIFY(!beg->timer()->isActive());
    QCOMPARE(f.media.calls(kRis), (QStringList{"open NRTY.wav", "rewind", "play"}));
    QVERIFY(f.media.isPlaying(kRis));
}

void TestShellScreens::clickOnTheVideoOpensTheIntroductionAtOnce()
{
    ScreenFixture f;
    auto splash = std::make_unique<SplashScreen>(f.context);
    SplashScreen *beg = splash.get();
    f.window.push(std::move(splash), {});

    // A click on the splash picture outside the video box does nothing.
    click(beg->stage(), QPoint(5, 5));
    QCOMPARE(topName(f), QStringLiteral("FrmBeg"));

    click(beg->videoBox());
    // The video is cut short before the narration starts.
    QCOMPARE(f.media.lines(), (QStringList{"FrmBeg.MMControl2: open star.avi", "FrmBeg.MMControl2: rewind",
                                           "FrmBeg.MMControl2: play", "FrmBeg.MMControl2: close",
                                           "FrmRis.MMControl1: open NRTY.wav", "FrmRis.MMControl1: rewind",
                                           "FrmRis.MMControl1: play"}));
    QCOMPARE(topName(f), QStringLiteral("FrmRis"));
    settle(); // the aborted play's notification finds no splash any more
    QCOMPARE(f.window.depth(), 1);
    QCOMPARE(topName(f), QStringLiteral("FrmRis"));
}

void TestShellScreens::splashBoxIsCentred_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("boxOnScreen");
    // The 400 by 340 box is centred: (800 - 400) / 2 = 200 and (600 - 340) / 2 = 130. On the
    // larger screen (1024 - 400) / 2 = 312 and (768 - 340) / 2 = 214.
    QTest::newRow("800x600") << QSize(800, 600) << QPoint(200, 130);
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(312, 214);
}

void TestShellScreens::splashBoxIsCentred()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, boxOnScreen);
    ScreenFixture f(screen);
    auto splash = std::make_unique<SplashScreen>(f.context);
    SplashScreen *beg = splash.get();
    f.window.push(std::move(splash), {});
    // Mapped to the window because a widget's own position is relative to its parent, which would
    // hide an error in placing the stage.
    QCOMPARE(beg->videoBox()->mapTo(&f.window, QPoint(0, 0)), boxOnScreen);
    QCOMPARE(beg->videoBox()->size(), QSize(400, 340));
}

void TestShellScreens::narrationEndOpensTheMainMenu_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("close");
    // A narration that ran to its end is heard to its last sound; one cut short stops at once.
    QTest::newRow("narration ran to its end") << false << 1 << "FrmRis.MMControl1: close, playing out";
    QTest::newRow("any other code") << false << 8 << "FrmRis.MMControl1: close";
    // The code is not used in this row, since the test clicks instead of emitting done.
    QTest::newRow("click on the picture") << true << 0 << "FrmRis.MMControl1: close";
}

void TestShellScreens::narrationEndOpensTheMainMenu()
{
    QFETCH(bool, byClick);
    QFETCH(int, code);
    QFETCH(QString, close);
    ScreenFixture f;
    auto splash = std::make_unique<SplashScreen>(f.context);
    SplashScreen *beg = splash.get();
    f.window.push(std::move(splash), {});
    click(beg->videoBox());
    auto *ris = qobject_cast<IntroductionScreen *>(f.window.top());
    QVERIFY(ris);
    f.media.clearLog();

    if (byClick)
        click(ris->stage());
    else
        emit ris->narration()->done(qint16(code));
    QCOMPARE(topName(f), QStringLiteral("FrmMain"));
    QCOMPARE(f.window.depth(), 1);
    QCOMPARE(f.media.lines().first(), close);
    QCOMPARE(f.media.calls(kMusic), (QStringList{"open mm.wav", "rewind", "play"}));
    QVERIFY(f.media.isPlaying(kMusic));
    QVERIFY(!f.media.player(kRis));
    // One screen replacing another does not count as emptying the window, though the old one is
    // unloaded.
    QCOMPARE(f.emptied, 0);
}

void TestShellScreens::mainMenuStartsTheMusic()
{
    ScreenFixture f(QSize(1024, 768));
    MainMenu *menu = showMainMenu(f);
    QCOMPARE(f.state.MusicOn, kTrue);
    QCOMPARE(f.media.calls(kMusic), (QStringList{"open mm.wav", "rewind", "play"}));
    QCOMPARE(menu->musicDevice()->openFile(), QStringLiteral("d:\\temp\\wave\\mm.wav"));
    QVERIFY(f.media.isPlaying(kMusic));
    // Looping depends on this: without a notification at the end of a play nothing would start the
    // next one.
    QVERIFY(menu->musicDevice()->notify());
    QVERIFY(!menu->musicDevice()->isVisible());
    // Activation drew the music button from the flag.
    QCOMPARE(menu->musicButtons()->at(0)->picturePath(), QStringLiteral("d:\\temp\\menu\\nyin.jpg"));
    QCOMPARE(menu->musicButtons()->at(0)->cursor().shape(), Qt::ArrowCursor);
    // Nine picture buttons, 56 pixels apart, and the exit button.
    QCOMPARE(menu->buttons()->count(), 9);
    QCOMPARE(menu->buttons()->at(0)->geometry(), QRect(233, 48, 333, 33));
    // Buttons 0 to 7 are 56 pixels apart, so number 7 starts at 48 + 7 * 56 = 440. Number 8 is the
    // exit button: it lies 64 below that and is only 61 wide, and the count of 9 includes it.
    QCOMPARE(menu->buttons()->at(7)->geometry(), QRect(233, 440, 333, 33));
    QCOMPARE(menu->buttons()->at(8)->geometry(), QRect(370, 504, 61, 33));
    QCOMPARE(menu->buttons()->at(8)->picturePath(), QStringLiteral("d:\\temp\\menu\\main\\9up.jpg"));
    QCOMPARE(menu->musicButtons()->at(0)->geometry(), QRect(744, 552, 25, 25));
    // The 800 by 600 stage is centred in the window: (1024 - 800) / 2 = 112 and (768 - 600) / 2 =
    // 84.
    QCOMPARE(menu->stage()->mapTo(&f.window, QPoint(0, 0)), QPoint(112, 84));
    QVERIFY(menu->stage()->hasPicture());
    // Clicks on indexes without a button do nothing.
    f.media.clearLog();
    // 9 is the first index past the exit button and -1 lies before the first button; both have to
    // be accepted and ignored.
    menu->buttons()->click(9);
    menu->buttons()->click(-1);
    QCOMPARE(f.media.lines(), QStringList{});
    QCOMPARE(topName(f), QStringLiteral("FrmMain"));
}

void TestShellScreens::musicLoopsOnlyAfterAPlayRanToItsEnd()
{
    ScreenFixture f;
    MainMenu *menu = showMainMenu(f);
    f.media.clearLog();
    QVERIFY(f.media.finishPlay(kMusic));
    settle();
    QCOMPARE(f.media.calls(kMusic), (QStringList{"rewind", "play"}));
    QVERIFY(f.media.isPlaying(kMusic));

    f.media.clearLog();
    // These codes leave the track alone. If they restarted it, a close, which aborts a play, would
    // set the music going again.
    for (qint16 code : {qint16(2), qint16(4), qint16(8)})
        emit menu->musicDevice()->done(code);
    QCOMPARE(f.media.calls(kMusic), QStringList{});
}

void TestShellScreens::toggleSendsCommandsThenPictureThenFlag()
{
    ScreenFixture f;
    MainMenu *menu = showMainMenu(f);
    f.media.clearLog();
    // When a music picture is read, note what the device has been told and the flag.
    QStringList seen;
    // Set after the menu is up, so its first drawing of the button is not recorded. The hook runs
    // while the toggle is still at work, which is how the order of its steps becomes visible.
    f.disc->onOpen = [&](const QString &path) {
        // The ending matches yin.jpg and nyin.jpg alike.
        if (path.endsWith(QLatin1String("yin.jpg")))
            seen.append(QStringLiteral("%1 after %2 calls, MusicOn %3")
                            .arg(path.section(QLatin1Char('\\'), -1))
                            .arg(f.media.log().size())
                            .arg(f.state.MusicOn));
    };
    PictureButton *button = menu->musicButtons()->at(0);
    click(button);
    QCOMPARE(f.state.MusicOn, kFalse);
    QCOMPARE(button->picturePath(), QStringLiteral("d:\\temp\\menu\\yin.jpg"));
    // Switching off closes the device instead of pausing it, which is why switching on has to open
    // the file again.
    QCOMPARE(f.media.player(kMusic), nullptr);
    click(button);
    QCOMPARE(f.state.MusicOn, kTrue);
    QCOMPARE(button->picturePath(), QStringLiteral("d:\\temp\\menu\\nyin.jpg"));
    // Switched on again, the track starts from its beginning.
    QCOMPARE(f.media.calls(kMusic), (QStringList{"close", "open mm.wav", "rewind", "play"}));
    QVERIFY(f.media.isPlaying(kMusic));
    // Going off, the close makes 1 call, then yin.jpg is read while the flag is still -1, the true
    // value. Going on, open, rewind and play bring the count to 4, then nyin.jpg is read while the
    // flag is still 0. The flag thus changes last in both directions.
    QCOMPARE(seen, (QStringList{"yin.jpg after 1 calls, MusicOn -1", "nyin.jpg after 4 calls, MusicOn 0"}));
    // The close aborted a play; that does not restart the track.
    settle();
    QCOMPARE(f.media.calls(kMusic).size(), 4);
}

void TestShellScreens::wrongDiscShowsTheExitPictureAndEnds_data()
{
    QTest::addColumn<QString>("missingMarker");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("exitPicture");
    // A button's index is the chapter number less 1. The rows take the ends of both groups:
    // buttons 0 and 4 need a file of the first disc, 5 and 7 one of the second.
    QTest::newRow("chapter 6 without the second disc") << "temp\\Disk6\\map\\1-01.song" << 5
                                                       << "d:\\temp\\map\\exitb.jpg";
    QTest::newRow("chapter 8 without the second disc") << "temp\\Disk6\\map\\1-01.song" << 7
                                                       << "d:\\temp\\map\\exitb.jpg";
    QTest::newRow("chapter 1 without the first disc") << "temp\\disk1\\map\\dx5\\01-1.bmw" << 0
                                                      << "d:\\temp\\map\\exita.jpg";
    QTest::newRow("chapter 5 without the first disc") << "temp\\disk1\\map\\dx5\\01-1.bmw" << 4
                                                      << "d:\\temp\\map\\exita.jpg";
}

void TestShellScreens::wrongDiscShowsTheExitPictureAndEnds()
{
    QFETCH(QString, missingMarker);
    QFETCH(int, button);
    QFETCH(QString, exitPicture);
    ScreenFixture f;
    // With its marker file gone the disc no longer passes for the one the chapter needs. remove()
    // takes the path as a list of parts, hence the split.
    f.disc->remove(missingMarker.split(QLatin1Char('\\')));
    f.driveC->add(QStringLiteral("01.jpg"));
    f.driveC->add(QStringLiteral("01.bmp"));
    MainMenu *menu = showMainMenu(f);
    f.media.clearLog();

    menu->buttons()->click(button);
    QCOMPARE(f.request.PicturePath, exitPicture);
    QCOMPARE(topName(f), QStringLiteral("FrmEnd"));
    Screen *end = f.window.top();
    // mid(1) drops the drive letter: d:\temp\map\exita.jpg becomes :\temp\map\exita.jpg, the form
    // in which plainPicture is given its paths.
    QCOMPARE(stageColour(end), QColor::fromRgb(PictureFile::fromData(f.plainPicture(exitPicture.mid(1))).pixel(400, 300)));
    // The music plays on under the exit sound.
    QVERIFY(f.media.isPlaying(kMusic));
    QCOMPARE(f.media.calls(kEnd), (QStringList{"open Exit.wav", "rewind", "play"}));
    QVERIFY(f.media.isPlaying(kEnd));

    click(end->stage());
    settle();
    // Closing the exit screen takes the main menu beneath it down too, and the window reports
    // being empty just once.
    QCOMPARE(f.emptied, 1);
    QCOMPARE(f.window.depth(), 0);
    // The working files stay on this path.
    QVERIFY(f.driveC->contains(QStringLiteral("01.jpg")));
    QVERIFY(f.driveC->contains(QStringLiteral("01.bmp")));
    QCOMPARE(f.media.player(kMusic), nullptr); // gone with the main menu
}

void TestShellScreens::exitSequenceDeletesTheWorkingFilesInOrder()
{
    ScreenFixture f(QSize(1024, 768));
    for (const char *name : {"01.jpg", "02.jpg", "03.jpg", "04.jpg", "01.bmp"})
        f.driveC->add(QString::fromLatin1(name));
    f.driveC->add(QStringLiteral("end.bmp"), "stale"); // left by an earlier run
    MainMenu *menu = showMainMenu(f);
    // Starts at -1, so a hook that never ran cannot be mistaken for depth 0.
    int depthWhenPictureFileGoes = -1;
    f.driveC->onRemove = [&](const QString &path) {
        if (path == QLatin1String("01.bmp"))
            depthWhenPictureFileGoes = f.window.depth();
    };
    f.media.clearLog();

    menu->buttons()->click(8);
    // Here the music is closed first of all, while after a wrong disc it plays on under the exit
    // sound.
    QCOMPARE(f.media.lines().first(), QStringLiteral("FrmMain.MMControl1: close"));
    QCOMPARE(f.state.MusicOn, kTrue); // the exit does not touch the flag
    QCOMPARE(f.request.PicturePath, QStringLiteral("c:\\end.bmp"));
    // end.song is written to drive c unscrambled, replacing the stale contents, and the request
    // points the exit screen to that copy.
    QCOMPARE(f.driveC->contents(QStringLiteral("end.bmp")), f.plainPicture(QStringLiteral(":\\temp\\map\\end.song")));
    QCOMPARE(topName(f), QStringLiteral("FrmEnd"));
    Screen *end = f.window.top();
    QVERIFY(end->stage()->hasPicture());
    QCOMPARE(f.driveC->removed(), QStringList{});

    click(end->stage());
    settle();
    QCOMPARE(f.driveC->removed(), (QStringList{"end.bmp", "01.jpg", "02.jpg", "03.jpg", "04.jpg", "01.bmp"}));
    QCOMPARE(depthWhenPictureFileGoes, 0); // after the main menu was unloaded
    QCOMPARE(f.emptied, 1);
}

void TestShellScreens::exitSequenceWithNoWorkingFiles()
{
    ScreenFixture f;
    f.disc->remove({QStringLiteral("temp"), QStringLiteral("map"), QStringLiteral("end.song")});
    MainMenu *menu = showMainMenu(f);
    menu->buttons()->click(8);
    Screen *end = f.window.top();
    QVERIFY(!end->stage()->hasPicture()); // nothing to show, the screen still waits
    click(end->stage());
    settle();
    // Only the attempt to clear a stale closing picture; no working file existed.
    QCOMPARE(f.driveC->removed(), QStringList{"end.bmp"});
    QCOMPARE(f.emptied, 1);
}

void TestShellScreens::exitScreenLoopsItsSoundAndClosesOnlyOnThePicture()
{
    ScreenFixture f(QSize(1024, 768));
    // The exit screen takes its picture from the request, so the path has to be there before the
    // screen is pushed.
    f.request.PicturePath = QStringLiteral("d:\\temp\\map\\exita.jpg");
    auto screen = std::make_unique<ExitScreen>(f.context);
    ExitScreen *end = screen.get();
    bool closed = false;
    f.window.push(std::move(screen), [&] { closed = true; });
    QCOMPARE(f.media.medium(kEnd), QStringLiteral("Exit.wav"));
    QVERIFY(end->sound()->notify());
    for (int round = 0; round < 3; ++round) {
        // Each finished play adds a rewind and a play: 3 commands at the start and 3 * 2 from the
        // rounds make 9, and the abort further down leaves the count there.
        QVERIFY(f.media.finishPlay(kEnd));
        settle();
    }
    QCOMPARE(f.media.calls(kEnd), (QStringList{"open Exit.wav", "rewind", "play", "rewind", "play", "rewind", "play",
                                               "rewind", "play"}));
    QVERIFY(f.media.isPlaying(kEnd));
    emit end->sound()->done(MMControl::Aborted);
    QCOMPARE(f.media.calls(kEnd).size(), 9);

    // Outside the stage the window shows the program's own cursor; a click there does nothing.
    QVERIFY(!end->cursor().pixmap().isNull());
    // In this 1024x768 window the stage starts at 112, 84, so 50, 30 lies in the margin around it.
    // An 800x600 window would leave no margin to click.
    click(end, QPoint(50, 30));
    QVERIFY(!closed);
    click(end->stage());
    QVERIFY(closed);
}

void TestShellScreens::musicOutlivesTheMainMenusDevice()
{
    // The music is the course's; the device it plays on is the main menu's. Once the
    // main menu is gone, a music button only switches the flag and its picture, and
    // the silencing of a viewer reaches no device.
    ScreenFixture f;
    MainMenu *menu = showMainMenu(f);
    BackgroundMusic &music = f.course.music();
    QCOMPARE(music.device(), menu->musicDevice());
    menu->unload();
    settle();
    // unload() does not destroy the device at once, and the processEvents() calls in settle()
    // leave deferred deletions waiting. They are sent explicitly here, before music.device() is
    // expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.window.depth(), 0);
    QCOMPARE(music.device(), nullptr);
    QVERIFY(!f.media.player(kMusic));
    f.media.clearLog();

    // No screen owns this button; with no device left, toggle() has only the button it is given
    // and the shared flag to change.
    PictureButton button;
    music.toggle(button);
    QCOMPARE(f.state.MusicOn, kFalse);
    QCOMPARE(button.picturePath(), QStringLiteral("d:\\temp\\menu\\yin.jpg"));
    music.toggle(button);
    QCOMPARE(f.state.MusicOn, kTrue);
    QCOMPARE(button.picturePath(), QStringLiteral("d:\\temp\\menu\\nyin.jpg"));
    music.silenceOnLoad(BackgroundMusic::Silencer::Lesson);
    music.silenceOnActivate(BackgroundMusic::Silencer::Lesson);
    QCOMPARE(f.state.MusicOn, kFalse);
    // The log was cleared after the device had gone, so an empty one shows that neither the
    // toggles nor the silencing sent a command.
    QCOMPARE(f.media.lines(), QStringList{});
}

QTEST_MAIN(TestShellScreens)
#include "tst_shellscreens.moc"
