// What all nine viewers share: the factory, the window around the stage, where
// the content boxes lie and how they overlap, the Return button, and scrambled
// pictures shown through their working files, also when one is missing.

#include "pictures/picturedecoding.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "shell/mainmenu.h"
#include "support/viewerfixture.h"
#include "viewers/viewer.h"
#include "viewers/viewerfactory.h"

#include <QApplication>
#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::ViewerFixture;
namespace example = tuxelan::testing::example;
using catalog::Target;

namespace {

const QColor kClipFrame(40, 90, 160); // what the recording back end draws while a clip plays

// Accepts a difference of up to 8 in each channel: for red (230, 20, 20), a pixel of (238, 12, 20)
// passes and (239, 20, 20) fails. The tolerance cannot mix up the two colours the overlap test
// looks for, since red and kClipFrame lie 190 apart in the red channel alone.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// Read from the palette at run time, because the default window colour depends on the platform's
// style. It needs the QApplication to exist, which holds by the time QtTest calls the data slots.
QColor defaultWindowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

} // namespace

// QtTest calls each slot once per row of its _data slot, which fills the table first. Each test
// body builds its own ViewerFixture, so no window, drive or device log carries over from one row
// to the next.
class TestViewerScreens : public QObject {
    Q_OBJECT
private slots:
    void eachTargetOpensItsViewer_data();
    void eachTargetOpensItsViewer();
    void targetsThatAreNoViewers();
    void boxesLieWhereTheLayoutSays_data();
    void boxesLieWhereTheLayoutSays();
    void overlapsStackAsLaidOut_data();
    void overlapsStackAsLaidOut();
    void returnButton_data();
    void returnButton();
    void scrambledPictureThroughItsWorkingFile_data();
    void scrambledPictureThroughItsWorkingFile();
};

void TestViewerScreens::eachTargetOpensItsViewer_data()
{
    // Targets travel through the table as int and are cast back in the test, so the enum need not
    // be registered as a metatype.
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("around"); // the window's colour around the stage
    QTest::addColumn<bool>("wall");     // the stage shows the wall picture

    const QColor grey(128, 128, 128);
    QTest::newRow("summary") << int(Target::Summary) << "Frmnrty" << grey << false;
    QTest::newRow("picture with still inset") << int(Target::PictureInset) << "FrmBfAV" << defaultWindowColour()
                                              << true;
    QTest::newRow("dual view") << int(Target::DualView) << "FrmBfz" << defaultWindowColour() << true;
    QTest::newRow("paged pictures") << int(Target::PagedPictures) << "FrmBfBMP1" << grey << true;
    QTest::newRow("single picture") << int(Target::SinglePicture) << "FrmBfBMP" << QColor(Qt::white) << true;
    QTest::newRow("picture with clip") << int(Target::PictureClip) << "FrmBf1" << defaultWindowColour() << true;
    QTest::newRow("lesson") << int(Target::Lesson) << "FrmJj" << QColor(Qt::white) << true;
    QTest::newRow("clip") << int(Target::Clip) << "Frm0501" << QColor(192, 192, 192) << true;
    QTest::newRow("slides") << int(Target::Slides) << "Frm0301" << grey << false;
}

void TestViewerScreens::eachTargetOpensItsViewer()
{
    QFETCH(int, target);
    QFETCH(QString, name);
    QFETCH(QColor, around);
    QFETCH(bool, wall);
    // The window is larger than the stage on purpose. Centring 800x600 in 1024x768 leaves (1024 -
    // 800) / 2 = 112 pixels at the sides and (768 - 600) / 2 = 84 above and below, which gives the
    // position expected below and a margin whose colour can be sampled.
    ViewerFixture f(QSize(1024, 768));
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    QCOMPARE(viewer->name(), name);
    // Two screens: the menu at the bottom and the viewer on top of it.
    QCOMPARE(f.window.depth(), 2);
    QCOMPARE(viewer->stage()->mapTo(&f.window, QPoint(0, 0)), QPoint(112, 84));
    QCOMPARE(viewer->stage()->size(), QSize(800, 600));
    // Pixel 5,5 lies in the margin, well clear of the stage that starts at 112,84, so it shows the
    // colour around the stage and not the stage's picture.
    QCOMPARE(QColor(viewer->grab(QRect(0, 0, 20, 20)).toImage().pixel(5, 5)), around);
    // Compared with the expected flag rather than just verified, so the summary and the slides
    // fail if they do show the wall picture. They still need some picture on the stage, as the
    // next check demands.
    QCOMPARE(f.shows(viewer->stage(), Viewer::kWallTail), wall);
    QVERIFY(viewer->stage()->hasPicture());
}

// The factory is called directly here, without opening an example. It answers null for these
// targets, so a caller has to check the result before using it.
void TestViewerScreens::targetsThatAreNoViewers()
{
    ViewerFixture f;
    QCOMPARE(createViewer(Target::Nothing, f.context), nullptr);
    QCOMPARE(createViewer(Target::SectionPage, f.context), nullptr);
}

void TestViewerScreens::boxesLieWhereTheLayoutSays_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QRect>("place"); // from the stage's top-left corner

    // A 640x480 box centred on the 800x600 stage: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60.
    const QRect middle(80, 60, 640, 480);
    QTest::newRow("FrmBfAV drawing") << int(Target::PictureInset) << "Picture2" << QRect(0, 0, 430, 430);
    // The inset ends at the stage's right edge (400 + 400 = 800) and starts 30 pixels before the
    // drawing ends at 430. The two therefore overlap from x 400 to 429 and y 130 to 429, which the
    // stacking test relies on.
    QTest::newRow("FrmBfAV inset") << int(Target::PictureInset) << "Picture3" << QRect(400, 130, 400, 300);
    // Also centred, but the height is odd: (600 - 463) / 2 = 68.5, which the layout places at 69.
    QTest::newRow("FrmBfz large picture") << int(Target::DualView) << "Picture1" << QRect(80, 69, 640, 463);
    QTest::newRow("FrmBfz large clip") << int(Target::DualView) << "Picture2" << middle;
    QTest::newRow("FrmBfz small picture") << int(Target::DualView) << "Picture3" << QRect(0, 0, 512, 370);
    // Reaches the stage's right edge at 480 + 320 = 800 and lies across the small picture, which
    // is 512 wide, from x 480 to 511.
    QTest::newRow("FrmBfz small clip") << int(Target::DualView) << "Picture4" << QRect(480, 130, 320, 240);
    QTest::newRow("FrmBfBMP1 page") << int(Target::PagedPictures) << "Picture2" << middle;
    QTest::newRow("FrmBfBMP picture") << int(Target::SinglePicture) << "Picture2" << middle;
    QTest::newRow("FrmBf1 drawing") << int(Target::PictureClip) << "Picture2" << QRect(0, 0, 400, 430);
    // Starts exactly where the 400 pixels of the drawing end, so these two boxes touch without
    // overlapping and need no row in the stacking test.
    QTest::newRow("FrmBf1 clip") << int(Target::PictureClip) << "Picture1" << QRect(400, 130, 400, 300);
    // 50 twips in from the stage's edges: 3 1/3 pixels at 15 twips per pixel.
    QTest::newRow("FrmJj page picture") << int(Target::Lesson) << "Picture2" << QRect(157, 3, 640, 480);
    // Measured from the bottom edge: 600 - 240 - 3 1/3 = 356 2/3, rounded to 357. The page
    // picture's left edge comes from the right edge the same way: 800 - 640 - 3 1/3 = 156 2/3,
    // rounded to 157.
    QTest::newRow("FrmJj page clip") << int(Target::Lesson) << "Picture1" << QRect(3, 357, 320, 240);
    QTest::newRow("Frm0501 clip") << int(Target::Clip) << "Picture2" << middle;
}

void TestViewerScreens::boxesLieWhereTheLayoutSays()
{
    QFETCH(int, target);
    QFETCH(QString, box);
    QFETCH(QRect, place);
    ViewerFixture f(QSize(1024, 768));
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    PictureBox *content = f.box(box);
    QVERIFY(content);
    // Mapping to the stage keeps the expected places free of the window's margins and of any
    // widgets nested between the stage and the box.
    QCOMPARE(QRect(content->mapTo(viewer->stage(), QPoint(0, 0)), content->size()), place);
}

void TestViewerScreens::overlapsStackAsLaidOut_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("picture"); // given one colour for the test
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("point");    // on the stage
    QTest::addColumn<QColor>("seen");

    const QColor red(230, 20, 20);
    // x 495 lies inside both boxes, the picture ending at 512 and the clip starting at 480, so the
    // colour seen tells which one is on top.
    QTest::newRow("FrmBfz: the small picture over the small clip's left edge")
        << int(Target::DualView) << example::kDualB1 << QSize(512, 370) << QPoint(495, 200) << red;
    // x 520 is past the picture's right edge, so the clip has to show here. Without this row, a
    // clip that never painted would go unnoticed.
    QTest::newRow("FrmBfz: the small clip beside it")
        << int(Target::DualView) << example::kDualB1 << QSize(512, 370) << QPoint(520, 200) << kClipFrame;
    // The point is inside both boxes and only the inset's picture is made red, so red means the
    // inset lies on top.
    QTest::newRow("FrmBfAV: the inset over the drawing's right edge")
        << int(Target::PictureInset) << example::kInsetStill << QSize(400, 300) << QPoint(415, 300) << red;
    // y 100 is above the inset's top edge at 130, so the drawing, red in this row, must show
    // although x 415 is within the inset's columns.
    QTest::newRow("FrmBfAV: the drawing above the inset")
        << int(Target::PictureInset) << example::kInsetDrawing << QSize(430, 430) << QPoint(415, 100) << red;
    // Here the clip wins: 160,400 is inside the page picture (x from 157, y up to 482) and inside
    // the clip (x 3 to 322, y 357 to 596).
    QTest::newRow("FrmJj: the clip over the page picture's corner")
        << int(Target::Lesson) << example::kLessonPictures + "1.song" << QSize(640, 480) << QPoint(160, 400)
        << kClipFrame;
    QTest::newRow("FrmJj: the page picture beside the clip")
        << int(Target::Lesson) << example::kLessonPictures + "1.song" << QSize(640, 480) << QPoint(330, 400) << red;
}

void TestViewerScreens::overlapsStackAsLaidOut()
{
    QFETCH(int, target);
    QFETCH(QString, picture);
    QFETCH(QSize, size);
    QFETCH(QPoint, point);
    QFETCH(QColor, seen);
    ViewerFixture f;
    // Done before the viewer opens, so that the viewer finds the coloured picture when it loads
    // its boxes.
    f.addPicture(picture, size, QColor(230, 20, 20));
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    // Painting shows the pictures that have arrived.
    QTRY_COMPARE(PictureDecoding::outstanding(), 0);
    // The whole stage is grabbed, not a single box, because only then are the overlapping children
    // painted in their stacking order.
    const QColor colour = viewer->stage()->grab().toImage().pixelColor(point);
    QVERIFY2(near(colour, seen), qPrintable(colour.name()));
}

void TestViewerScreens::returnButton_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("pen");
    QTest::addColumn<QStringList>("lines"); // the devices that stop when the viewer goes, in order

    const QString fh = QStringLiteral(":\\temp\\menu\\fh.jpg");
    // Every Return button has the same size, so the rows give only its top-left corner.
    auto at = [](int left, int top) { return QRect(QPoint(left, top), Viewer::kSmallButton); };
    QTest::newRow("Frmnrty") << int(Target::Summary) << 1 << at(719, 560) << ":\\temp\\menu\\fhup.jpg" << true
                             << QStringList{"Frmnrty.MMControl1: close"};
    QTest::newRow("FrmBfAV") << int(Target::PictureInset) << 0 << at(640, 552) << fh << true << QStringList{};
    QTest::newRow("FrmBfz") << int(Target::DualView) << 4 << at(652, 544) << fh << true
                            << QStringList{"FrmBfz.MMControl1: close", "FrmBfz.MMControl2: close"};
    QTest::newRow("FrmBfBMP1") << int(Target::PagedPictures) << 2 << at(640, 552) << fh << true << QStringList{};
    QTest::newRow("FrmBfBMP") << int(Target::SinglePicture) << 3 << at(672, 552) << fh << true << QStringList{};
    QTest::newRow("FrmBf1") << int(Target::PictureClip) << 2 << at(664, 512) << fh << true
                            << QStringList{"FrmBf1.MMControl1: close"};
    QTest::newRow("FrmJj") << int(Target::Lesson) << 3 << at(664, 552) << fh << true
                           << QStringList{"FrmJj.MMControl1: close", "FrmJj.MMControl2: close"};
    QTest::newRow("Frm0501") << int(Target::Clip) << 0 << at(672, 552) << ":\\temp\\menu\\fh.JPG" << false
                             << QStringList{"Frm0501.MMControl2: close"};
    QTest::newRow("Frm0301") << int(Target::Slides) << 3 << at(519, 560) << fh << false
                             << QStringList{"Frm0301.MMControl1: close"};
}

void TestViewerScreens::returnButton()
{
    QFETCH(int, target);
    QFETCH(int, index);
    QFETCH(QRect, place);
    QFETCH(QString, picture);
    QFETCH(bool, pen);
    QFETCH(QStringList, lines);
    ViewerFixture f;
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    PictureButton *button = f.button(index);
    QVERIFY(button);
    QCOMPARE(button->geometry(), place);
    QCOMPARE(button->picturePath(), ViewerFixture::onDisc(picture));
    QVERIFY(!button->picture().isNull());
    // The pen is a picture cursor, which Qt reports as BitmapCursor. Viewers without it must keep
    // the plain arrow.
    QCOMPARE(button->cursor().shape(), pen ? Qt::BitmapCursor : Qt::ArrowCursor);

    // Indexes without a button do nothing.
    f.media.clearLog();
    viewer->buttons()->click(9);
    viewer->buttons()->click(-1);
    // This viewer's only button has index 3, so the indexes have a gap below it. A click must go
    // by index, not by position in the list, or index 0 would trigger Return.
    if (target == int(Target::SinglePicture)) {
        QCOMPARE(viewer->buttons()->indexes(), QList<int>{3});
        for (int missing : {0, 1, 2})
            viewer->buttons()->click(missing);
    }
    QVERIFY(!viewer->isUnloaded());
    QCOMPARE(f.media.lines(), QStringList{});

    QVERIFY(f.press(index));
    // Compared before settle() runs, so the close lines must be in the log, in this order, by the
    // time press() returns. The log was cleared above, which keeps the commands from opening the
    // viewer out of the comparison.
    QCOMPARE(f.media.lines(), lines);
    QVERIFY(viewer->isUnloaded());
    QCOMPARE(f.window.top(), f.menu);
    ViewerFixture::settle();
    // The viewer's devices went with it.
    for (const QString &device : {viewer->name() + ".MMControl1", viewer->name() + ".MMControl2"})
        QCOMPARE(f.media.player(device), nullptr);
}

void TestViewerScreens::scrambledPictureThroughItsWorkingFile_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("workingFile");
    QTest::addColumn<bool>("missing");

    // The source is a QString because some rows build it from a prefix and a file name, while the
    // other texts are plain literals.
    struct Row {
        const char *name;
        Target target;
        const char *box;
        QString source;
        const char *workingFile;
    };
    const Row rows[] = {
        {"FrmBfAV", Target::PictureInset, "Picture2", example::kInsetDrawing, "01.bmp"},
        {"FrmBfz", Target::DualView, "Picture3", example::kDualB1, "01.jpg"},
        {"FrmBfBMP1", Target::PagedPictures, "Picture2", example::kPagedPrefix + "1.song", "01.bmp"},
        {"FrmBfBMP", Target::SinglePicture, "Picture2", example::kSinglePicture, "01.bmp"},
        {"FrmBf1", Target::PictureClip, "Picture2", example::kClipDrawing, "01.bmp"},
        {"FrmJj", Target::Lesson, "Picture2", example::kLessonPictures + "1.song", "01.bmp"},
    };
    // Runs the six rows twice, giving 12 tests. Each name carries the case, so a failure tells
    // whether the picture was there.
    for (bool missing : {false, true})
        for (const Row &row : rows)
            QTest::addRow("%s, %s", row.name, missing ? "picture missing" : "picture there")
                << int(row.target) << row.box << row.source << row.workingFile << missing;
}

void TestViewerScreens::scrambledPictureThroughItsWorkingFile()
{
    QFETCH(int, target);
    QFETCH(QString, box);
    QFETCH(QString, source);
    QFETCH(QString, workingFile);
    QFETCH(bool, missing);
    ViewerFixture f;
    // An earlier item's picture is still in the working file.
    f.driveC->add(workingFile, f.plainPicture(QStringLiteral(":\\temp\\map\\end.song")));
    if (missing)
        f.withheld.append(source);
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    // With the source missing, the leftover must not be taken for the new picture: the box stays
    // empty and the working file is gone from the drive.
    if (missing) {
        QVERIFY(!f.box(box)->hasPicture());
        QVERIFY(!f.driveC->contains(workingFile));
    } else {
        // Both ends are checked: the file must hold this source instead of the leftover, and the
        // box must show it.
        QVERIFY(f.holds(workingFile, source));
        QVERIFY(f.shows(f.box(box), source));
    }
    // A missing picture leaves the viewer open, so the user can still leave it in the usual way.
    QVERIFY(!viewer->isUnloaded());
}

// Creates the QApplication and runs the slots. The moc file is included below because the Q_OBJECT
// class is declared in this .cpp file and not in a header.
QTEST_MAIN(TestViewerScreens)
#include "tst_viewerscreens.moc"
