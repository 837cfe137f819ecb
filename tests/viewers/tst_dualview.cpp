// The dual-view viewer FrmBfz: the commands of every handler, the displays and
// pages as one table of transitions, the working files of one- and two-page
// items, and what a press does to the two clip devices.

#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "shell/mainmenu.h"
#include "support/viewerfixture.h"
#include "viewers/dualviewviewer.h"

#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::ViewerFixture;

namespace {

enum Button { Play = 0, Pause, PreviousPage, NextPage, Return, LargePicture, LargeClip, CombinedView };

// Item 01 of Frm0302 (two pages per view) and item 01 of Frm0304 (one page).
struct Item {
    QString a1, a2, b1, b2, videoA, videoB;
};
const Item kTwoPages{":\\temp\\disk3\\map\\2a\\01.song", ":\\temp\\disk3\\map\\2a\\01b.song",
                     ":\\temp\\disk3\\map\\2b\\01.song", ":\\temp\\disk3\\map\\2b\\01b.song",
                     ":\\temp\\disk3\\avi\\2a\\01.avi",  ":\\temp\\disk3\\avi\\2b\\01.avi"};
const Item kOnePage{" ", ":\\temp\\disk3\\map\\4a\\01.song", " ", ":\\temp\\disk3\\map\\4b\\01.song",
                    ":\\temp\\disk3\\avi\\4a\\01.avi", ":\\temp\\disk3\\avi\\4b\\01.avi"};

const QString kSmall = QStringLiteral("FrmBfz.MMControl1");
const QString kLarge = QStringLiteral("FrmBfz.MMControl2");

QString full(const QString &tail)
{
    return tail == QLatin1String(" ") ? tail : ViewerFixture::onDisc(tail);
}

// Puts the item on the disc, fills the request as a section page does and opens the viewer.
DualViewViewer *openItem(ViewerFixture &f, const Item &item)
{
    for (const QString &tail : {item.a1, item.a2, item.b1, item.b2, item.videoA, item.videoB})
        if (tail != QLatin1String(" "))
            f.addDiscFile(tail);
    f.request.PictureA1 = full(item.a1);
    f.request.PictureA2 = full(item.a2);
    f.request.PictureB1 = full(item.b1);
    f.request.PictureB2 = full(item.b2);
    f.request.VideoA = full(item.videoA);
    f.request.VideoB = full(item.videoB);
    return qobject_cast<DualViewViewer *>(f.open(catalog::Target::DualView));
}

QString modeName(MMControl::Mode mode)
{
    switch (mode) {
    case MMControl::Mode::Closed: return QStringLiteral("closed");
    case MMControl::Mode::Stopped: return QStringLiteral("stopped");
    case MMControl::Mode::Playing: return QStringLiteral("playing");
    case MMControl::Mode::Paused: return QStringLiteral("paused");
    }
    return {};
}

// The boxes and the buttons that come and go, e.g. "Picture3 Picture4 | Play Pause Next".
QString display(const ViewerFixture &f)
{
    static const QMap<QString, QString> roles{{"Command1(0)", "Play"},
                                              {"Command1(1)", "Pause"},
                                              {"Command1(2)", "Previous"},
                                              {"Command1(3)", "Next"}};
    QStringList boxes;
    QStringList buttons;
    for (const QString &part : f.shownParts()) {
        if (part.startsWith(QLatin1String("Picture")))
            boxes.append(part);
        else if (roles.contains(part))
            buttons.append(roles.value(part));
    }
    return (boxes.join(QLatin1Char(' ')) + QStringLiteral(" | ") + buttons.join(QLatin1Char(' '))).trimmed();
}

} // namespace

class TestDualView : public QObject {
    Q_OBJECT
private slots:
    void everyHandlerDrivesItsClips_data();
    void everyHandlerDrivesItsClips();
    void displaysAndPages_data();
    void displaysAndPages();
    void workingFiles_data();
    void workingFiles();
};

void TestDualView::everyHandlerDrivesItsClips_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("press"); // -1: only open the viewer
    QTest::addColumn<QStringList>("small");
    QTest::addColumn<QStringList>("large");

    // What reaches each clip's player: an open clip plays again from its first frame
    // without being opened anew; a closed one is opened; a clip switched off while it
    // plays is paused, then closed; a device already closed is left alone.
    const QStringList none;
    const QStringList opened{"open 01.avi", "rewind", "play"};
    const QStringList fromStart{"rewind", "play"};
    const QStringList shutOff{"pause", "close"};
    const QStringList closed{"close"};
    QTest::newRow("load and activation") << QList<int>{} << -1 << opened << QStringList{"open 01.avi", "rewind"};
    QTest::newRow("Play in the combined view") << QList<int>{} << int(Play) << fromStart << none;
    QTest::newRow("Pause in the combined view") << QList<int>{} << int(Pause) << QStringList{"pause"} << none;
    QTest::newRow("Play on the large clip") << QList<int>{LargeClip} << int(Play) << none << fromStart;
    QTest::newRow("Pause on the large clip") << QList<int>{LargeClip} << int(Pause) << none << QStringList{"pause"};
    QTest::newRow("Large picture") << QList<int>{} << int(LargePicture) << shutOff << closed;
    QTest::newRow("Large clip") << QList<int>{} << int(LargeClip) << shutOff << fromStart;
    QTest::newRow("Large clip again") << QList<int>{LargeClip} << int(LargeClip) << none << fromStart;
    QTest::newRow("Combined view") << QList<int>{} << int(CombinedView) << fromStart << closed;
    QTest::newRow("Combined view after Large picture") << QList<int>{LargePicture} << int(CombinedView) << opened
                                                       << none;
    QTest::newRow("Next page") << QList<int>{} << int(NextPage) << none << none;
    QTest::newRow("Previous page") << QList<int>{NextPage} << int(PreviousPage) << none << none;
    // Both clips go with the screen.
    QTest::newRow("Return") << QList<int>{} << int(Return) << closed << closed;
}

void TestDualView::everyHandlerDrivesItsClips()
{
    QFETCH(QList<int>, before);
    QFETCH(int, press);
    QFETCH(QStringList, small);
    QFETCH(QStringList, large);
    ViewerFixture f;
    DualViewViewer *viewer = openItem(f, kTwoPages);
    QVERIFY(viewer);
    if (press >= 0) {
        for (int index : before)
            QVERIFY(f.press(index));
        f.media.clearLog();
        QVERIFY(f.press(press));
    }
    QCOMPARE(f.media.calls(kSmall), small);
    QCOMPARE(f.media.calls(kLarge), large);
    // Nothing else is told anything: the viewer leaves the music alone.
    QCOMPARE(f.media.log().size(), small.size() + large.size());
    QVERIFY(f.media.isPlaying(QStringLiteral("FrmMain.MMControl1")));
    // Each device keeps its own clip, view B's small, view A's large.
    QCOMPARE(viewer->smallClip()->fileName(), ViewerFixture::onDisc(kTwoPages.videoB));
    QCOMPARE(viewer->largeClip()->fileName(), ViewerFixture::onDisc(kTwoPages.videoA));
    if (press == Return) {
        QVERIFY(viewer->isUnloaded());
        QCOMPARE(f.window.top(), f.menu);
    }
}

void TestDualView::displaysAndPages_data()
{
    QTest::addColumn<bool>("twoPages");
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("picture"); // the view's page in the visible picture box
    QTest::addColumn<QString>("small");
    QTest::addColumn<QString>("large");

    const QString combined1 = QStringLiteral("Picture3 Picture4 | Play Pause Next");
    const QString largePicture1 = QStringLiteral("Picture1 | Next");
    const QString largeClip = QStringLiteral("Picture2 | Play Pause");
    auto row = [](const char *name, bool two, QList<int> presses, QString display, QString picture, QString small,
                  QString large) {
        QTest::newRow(name) << two << presses << display << picture << small << large;
    };
    row("start", true, {}, combined1, "B1", "playing", "stopped");
    row("next page", true, {NextPage}, "Picture3 Picture4 | Play Pause Previous", "B2", "playing", "stopped");
    row("next, previous", true, {NextPage, PreviousPage}, combined1, "B1", "playing", "stopped");
    row("large picture", true, {LargePicture}, largePicture1, "A1", "closed", "closed");
    row("large picture, next", true, {LargePicture, NextPage}, "Picture1 | Previous", "A2", "closed", "closed");
    row("large picture, next, previous", true, {LargePicture, NextPage, PreviousPage}, largePicture1, "A1",
        "closed", "closed");
    row("large picture from page 2 shows page 1", true, {NextPage, LargePicture}, largePicture1, "A1", "closed",
        "closed");
    row("large picture again after next", true, {LargePicture, NextPage, LargePicture}, largePicture1, "A1",
        "closed", "closed");
    row("large clip", true, {LargeClip}, largeClip, "", "closed", "playing");
    row("large clip from page 2", true, {NextPage, LargeClip}, largeClip, "", "closed", "playing");
    row("large clip from the large picture", true, {LargePicture, LargeClip}, largeClip, "", "closed", "playing");
    row("pause on the large clip", true, {LargeClip, Pause}, largeClip, "", "closed", "paused");
    row("large clip, combined", true, {LargeClip, CombinedView}, combined1, "B1", "playing", "closed");
    row("large picture on page 2, combined", true, {LargePicture, NextPage, CombinedView}, combined1, "B1",
        "playing", "closed");
    row("combined restarts the combined view", true, {NextPage, CombinedView}, combined1, "B1", "playing",
        "closed");
    row("pause in the combined view", true, {Pause}, combined1, "B1", "paused", "stopped");

    // One page per view: the page buttons never come up.
    const QString combinedOnly = QStringLiteral("Picture3 Picture4 | Play Pause");
    row("one page: start", false, {}, combinedOnly, "B2", "playing", "stopped");
    row("one page: large picture", false, {LargePicture}, "Picture1 |", "A2", "closed", "closed");
    row("one page: large clip", false, {LargeClip}, largeClip, "", "closed", "playing");
    row("one page: large clip, combined", false, {LargeClip, CombinedView}, combinedOnly, "B2", "playing", "closed");
    row("one page: large picture, combined", false, {LargePicture, CombinedView}, combinedOnly, "B2", "playing",
        "closed");
}

void TestDualView::displaysAndPages()
{
    QFETCH(bool, twoPages);
    QFETCH(QList<int>, presses);
    QFETCH(QString, display);
    QFETCH(QString, picture);
    QFETCH(QString, small);
    QFETCH(QString, large);
    const Item &item = twoPages ? kTwoPages : kOnePage;
    ViewerFixture f;
    DualViewViewer *viewer = openItem(f, item);
    QVERIFY(viewer);
    for (int index : presses)
        QVERIFY2(f.press(index), "the button to press is hidden");

    QCOMPARE(::display(f), display);
    // Return, the three display buttons and the music button never go.
    for (int index : {Return, LargePicture, LargeClip, CombinedView})
        QVERIFY(!f.button(index)->isHidden());
    QVERIFY(!viewer->musicButton()->isHidden());

    const QMap<QString, QString> pages{{"A1", item.a1}, {"A2", item.a2}, {"B1", item.b1}, {"B2", item.b2}};
    if (!picture.isEmpty()) {
        PictureBox *box = f.box(picture.startsWith(QLatin1Char('A')) ? QStringLiteral("Picture1")
                                                                       : QStringLiteral("Picture3"));
        QVERIFY(f.shows(box, pages.value(picture)));
    }
    QCOMPARE(modeName(viewer->smallClip()->mode()), small);
    QCOMPARE(modeName(viewer->largeClip()->mode()), large);
    // The clip in view is drawn; a hidden or closed clip box holds no frame.
    QCOMPARE(!f.box("Picture4")->videoFrame().isNull(), small == QLatin1String("playing") || small == "paused");
    QCOMPARE(!f.box("Picture2")->videoFrame().isNull(), large == QLatin1String("playing") || large == "paused");
}

void TestDualView::workingFiles_data()
{
    QTest::addColumn<bool>("twoPages");
    QTest::addColumn<QStringList>("holding"); // the sources of c:\01.jpg .. c:\04.jpg
    QTest::addColumn<QStringList>("reads");   // scrambled pictures and clips, in the order they are opened
    QTest::newRow("two pages") << true << QStringList{kTwoPages.b1, kTwoPages.b2, kTwoPages.a1, kTwoPages.a2}
                               << QStringList{kTwoPages.b1, kTwoPages.a1, kTwoPages.b2, kTwoPages.a2,
                                              kTwoPages.videoB, kTwoPages.videoA};
    QTest::newRow("one page") << false << QStringList{kOnePage.b2, kOnePage.b2, kOnePage.a2, kOnePage.a2}
                              << QStringList{kOnePage.b2, kOnePage.a2, kOnePage.videoB, kOnePage.videoA};
}

void TestDualView::workingFiles()
{
    QFETCH(bool, twoPages);
    QFETCH(QStringList, holding);
    QFETCH(QStringList, reads);
    ViewerFixture f;
    QVERIFY(openItem(f, twoPages ? kTwoPages : kOnePage));
    // The pages, each once, all asked for together before the clips are opened.
    QStringList read;
    for (const QString &path : f.disc->opened())
        if (path.endsWith(QLatin1String(".song")) || path.endsWith(QLatin1String(".avi")))
            read.append(QStringLiteral(":\\") + path);
    QCOMPARE(read, reads);
    const QStringList names{"01.jpg", "02.jpg", "03.jpg", "04.jpg"};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(f.holds(names[i], holding[i]), qPrintable(names[i]));

    // The page buttons show the working files, not the disc again.
    if (twoPages) {
        f.disc->onOpen = [](const QString &path) { QVERIFY(!path.endsWith(QLatin1String(".song"))); };
        QVERIFY(f.press(NextPage));
        QVERIFY(f.press(LargePicture));
        QVERIFY(f.press(NextPage));
        QVERIFY(f.shows(f.box("Picture1"), kTwoPages.a2));
    }
}

QTEST_MAIN(TestDualView)
#include "tst_dualview.moc"
