// The viewers with a music button (FrmBfAV, FrmBfz, FrmBfBMP1, FrmBfBMP, FrmBf1):
// the button drawn on activation and toggling the main menu's music; and the two
// chapter 1 viewers' own parts, the still inset and the clip beside the drawing.

#include "widgets/buttonarray.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "shell/mainmenu.h"
#include "support/viewerfixture.h"
#include "viewers/pictureclipviewer.h"

#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::ViewerFixture;
namespace example = tuxelan::testing::example;
using catalog::Target;

namespace {
const QString kMusic = QStringLiteral("FrmMain.MMControl1");
// The two names are easily swapped: nyin.jpg is drawn while the music is on, yin.jpg while it is
// off.
const QString kOn = QStringLiteral(":\\temp\\menu\\nyin.jpg");
const QString kOff = QStringLiteral(":\\temp\\menu\\yin.jpg");
// Indexes for ViewerFixture::press() in FrmBf1.
enum ClipButton { Play = 0, Pause = 1 };
} // namespace

class TestPictureViewers : public QObject {
    Q_OBJECT
private slots:
    void musicButton_data();
    void musicButton();
    void insetComesStraightFromTheDisc();
    void clipBesideTheDrawing_data();
    void clipBesideTheDrawing();
};

void TestPictureViewers::musicButton_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("musicOn");

    struct Row {
        const char *name;
        Target target;
        QPoint place;
    };
    // `place` is the button's top left corner within its parent. The size is 25 by 25 throughout,
    // so FrmBfAV's button covers x 728 to 752 and y 552 to 576.
    const Row rows[] = {
        {"FrmBfAV", Target::PictureInset, {728, 552}}, {"FrmBfz", Target::DualView, {736, 544}},
        {"FrmBfBMP1", Target::PagedPictures, {736, 552}}, {"FrmBfBMP", Target::SinglePicture, {752, 552}},
        {"FrmBf1", Target::PictureClip, {752, 512}},
    };
    // Both music states on five viewers give ten rows.
    for (bool on : {true, false})
        for (const Row &row : rows)
            QTest::addRow("%s, music %s", row.name, on ? "on" : "off") << int(row.target) << row.place << on;
}

void TestPictureViewers::musicButton()
{
    QFETCH(int, target);
    QFETCH(QPoint, place);
    QFETCH(bool, musicOn);
    ViewerFixture f;
    // The fixture starts with the music on, so one click on the menu's button turns it off. This
    // has to come before the viewer opens, which draws its button from the state it finds.
    if (!musicOn)
        QTest::mouseClick(f.menu->musicButtons()->at(0), Qt::LeftButton);
    // Removes the menu click's own command, so that the check after opening can demand an empty
    // list for the music device.
    f.media.clearLog();
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    PictureButton *button = viewer->musicButton();
    QVERIFY(button);
    QCOMPARE(button->geometry(), QRect(place, QSize(25, 25)));
    QCOMPARE(button->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(button->picturePath(), ViewerFixture::onDisc(musicOn ? kOn : kOff));
    // The viewer itself leaves the music alone.
    QCOMPARE(f.media.calls(kMusic), QStringList{});

    QTest::mouseClick(button, Qt::LeftButton);
    // Off: closed; on: opened anew and played from its beginning.
    QCOMPARE(f.media.calls(kMusic), musicOn ? QStringList{"close"} : (QStringList{"open mm.wav", "rewind", "play"}));
    // State, picture and device must change together: a click that stopped the sound but left
    // MusicOn set would make the next screen draw the wrong picture.
    QCOMPARE(f.state.MusicOn, musicOn ? kFalse : kTrue);
    QCOMPARE(button->picturePath(), ViewerFixture::onDisc(musicOn ? kOff : kOn));
    QCOMPARE(f.media.isPlaying(kMusic), !musicOn);

    // The page below shows what the viewer left.
    viewer->unload();
    // The menu's picture has to follow a change made in the viewer, although its own button was
    // not clicked.
    QCOMPARE(f.menuMusicPicture(), musicOn ? kOff : kOn);
}

void TestPictureViewers::insetComesStraightFromTheDisc()
{
    ViewerFixture f;
    QVERIFY(f.openExample(Target::PictureInset));
    QVERIFY(f.shows(f.box("Picture3"), example::kInsetStill));
    // opened() leaves out the leading ":\", hence mid(2).
    QVERIFY(f.disc->opened().contains(example::kInsetStill.mid(2)));
    // 01.bmp holds the drawing and not the still, which shows that the inset did not pass through
    // that file.
    QVERIFY(f.holds("01.bmp", example::kInsetDrawing));
    // No clearLog() comes before this, so the opening sent no command to any device, the
    // background music included.
    QCOMPARE(f.media.log().size(), 0);
}

void TestPictureViewers::clipBesideTheDrawing_data()
{
    QTest::addColumn<bool>("endedFirst"); // the clip had reached its end
    QTest::addColumn<int>("press");       // -1: only open the viewer
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("playing");

    QTest::newRow("load") << false << -1 << QStringList{"open 2.avi", "rewind", "play"} << true;
    // Play does not resume: the rewind comes first, whether the clip is still running or has
    // reached its end.
    QTest::newRow("Play restarts the clip") << false << int(Play) << QStringList{"rewind", "play"} << true;
    QTest::newRow("Play after the end plays it again") << true << int(Play) << QStringList{"rewind", "play"} << true;
    QTest::newRow("Pause") << false << int(Pause) << QStringList{"pause"} << false;
}

void TestPictureViewers::clipBesideTheDrawing()
{
    QFETCH(bool, endedFirst);
    QFETCH(int, press);
    QFETCH(QStringList, commands);
    QFETCH(bool, playing);
    ViewerFixture f;
    auto *viewer = qobject_cast<PictureClipViewer *>(f.openExample(Target::PictureClip));
    QVERIFY(viewer);
    const QString device = QStringLiteral("FrmBf1.MMControl1");
    QCOMPARE(viewer->clip()->display(), f.box("Picture1"));
    QCOMPARE(viewer->clip()->fileName(), ViewerFixture::onDisc(example::kClipClip));
    QVERIFY(f.holds("01.bmp", example::kClipDrawing));
    // Brings the clip to its end before the press. Unlike the lesson's clip this one does not
    // loop, so it must still be stopped after settle().
    if (endedFirst) {
        QVERIFY(f.media.finishPlay(device));
        ViewerFixture::settle(); // the end starts nothing by itself
        QVERIFY(!f.media.isPlaying(device));
    }
    // The log is cleared only when a button is pressed; the "load" row needs the opening's
    // commands left in it.
    if (press >= 0) {
        f.media.clearLog();
        QVERIFY(f.press(press));
    }
    // calls() gives this device's commands without its name, so the music's lines do not appear
    // here.
    QCOMPARE(f.media.calls(device), commands);
    QCOMPARE(f.media.isPlaying(device), playing);
    if (playing)
        QVERIFY(f.media.player(device)->atStart() == false);
}

QTEST_MAIN(TestPictureViewers)
#include "tst_pictureviewers.moc"
