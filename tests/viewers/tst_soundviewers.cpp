// The four viewers that play sound of their own (Frmnrty, FrmJj, Frm0501,
// Frm0301): how they silence the background music and leave it off, the
// summary's narration, the clip viewer's loop and the slides with their
// Previous quirk.

#include "widgets/buttonarray.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "shell/mainmenu.h"
#include "support/viewerfixture.h"
#include "viewers/clipviewer.h"
#include "viewers/viewer.h"

#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::ViewerFixture;
namespace example = tuxelan::testing::example;
using catalog::Target;

namespace {

const QString kMusic = QStringLiteral("FrmMain.MMControl1");
// A slide shown: the narration in play is cut, the slide's own plays from its beginning.
QStringList slideLines(int slide)
{
    return {"Frm0301.MMControl1: close", "Frm0301.MMControl1: open nrty-" + QString::number(slide) + ".wav",
            "Frm0301.MMControl1: rewind", "Frm0301.MMControl1: play"};
}

} // namespace

class TestSoundViewers : public QObject {
    Q_OBJECT
private slots:
    void silencesTheMusicAndLeavesItOff_data();
    void silencesTheMusicAndLeavesItOff();
    void summaryNarrates();
    void clipLoopsUntilReturn();
    void slides_data();
    void slides();
};

void TestSoundViewers::silencesTheMusicAndLeavesItOff_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("returnButton");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("musicStaysOpen");

    struct Row {
        const char *name;
        Target target;
        int returnButton;
        QStringList lines;
        bool musicStaysOpen;
    };
    // The music playing is stopped (paused) during the load, before the screen's own
    // sound starts; on activation the summary, the lesson and the clip viewer close it.
    const QString pause = QStringLiteral("FrmMain.MMControl1: pause");
    const QString close = QStringLiteral("FrmMain.MMControl1: close");
    const Row rows[] = {
        {"Frmnrty", Target::Summary, 1,
         {pause, "Frmnrty.MMControl1: open nrty.wav", "Frmnrty.MMControl1: rewind", "Frmnrty.MMControl1: play",
          close},
         false},
        {"FrmJj", Target::Lesson, 3,
         {pause, "FrmJj.MMControl2: open jj01.avi", "FrmJj.MMControl2: rewind", "FrmJj.MMControl2: play",
          "FrmJj.MMControl1: open 01.wav", "FrmJj.MMControl1: rewind", "FrmJj.MMControl1: play", close},
         false},
        {"Frm0501", Target::Clip, 0,
         {pause, "Frm0501.MMControl2: open 00.avi", "Frm0501.MMControl2: rewind", "Frm0501.MMControl2: play", close},
         false},
        {"Frm0301", Target::Slides, 3,
         {pause, "Frm0301.MMControl1: open nrty-1.wav", "Frm0301.MMControl1: rewind", "Frm0301.MMControl1: play"},
         true},
    };
    for (bool musicOn : {true, false})
        for (const Row &row : rows) {
            // Music switched off before is closed already: nothing more reaches it.
            QStringList lines = row.lines;
            if (!musicOn)
                lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("FrmMain.")); });
            QTest::addRow("%s, music %s", row.name, musicOn ? "on" : "already off")
                << int(row.target) << row.returnButton << lines << (row.musicStaysOpen && musicOn);
        }
}

void TestSoundViewers::silencesTheMusicAndLeavesItOff()
{
    QFETCH(int, target);
    QFETCH(int, returnButton);
    QFETCH(QStringList, lines);
    QFETCH(bool, musicStaysOpen);
    ViewerFixture f;
    if (QByteArray(QTest::currentDataTag()).endsWith("already off")) {
        QTest::mouseClick(f.menu->musicButtons()->at(0), Qt::LeftButton);
        QCOMPARE(f.state.MusicOn, kFalse);
        f.media.clearLog();
    }
    QVERIFY(f.openExample(Target(target)));
    QCOMPARE(f.takeLines(), lines);
    QCOMPARE(f.state.MusicOn, kFalse);
    QVERIFY(!f.media.isPlaying(kMusic));

    QVERIFY(f.press(returnButton));
    QCOMPARE(f.window.top(), f.menu);
    ViewerFixture::settle();
    QCOMPARE(f.state.MusicOn, kFalse);
    QCOMPARE(f.menuMusicPicture(), QStringLiteral(":\\temp\\menu\\yin.jpg"));
    // Nothing starts the music again: the slides leave it open and stopped, the others closed.
    QVERIFY(!f.media.isPlaying(kMusic));
    QCOMPARE(f.media.player(kMusic) != nullptr, musicStaysOpen);
    QVERIFY(!f.media.calls(kMusic).contains(QStringLiteral("play")));
}

void TestSoundViewers::summaryNarrates()
{
    ViewerFixture f(QSize(1024, 768));
    Viewer *summary = f.openExample(Target::Summary);
    QVERIFY(summary);
    QVERIFY(f.shows(summary->stage(), example::kSummaryPicture));
    QVERIFY(f.media.isPlaying(QStringLiteral("Frmnrty.MMControl1")));
    f.media.clearLog();
    QVERIFY(f.press(0));
    QVERIFY(f.press(0));
    // Pause, and Pause again to go on.
    QCOMPARE(f.media.lines(), (QStringList{"Frmnrty.MMControl1: pause", "Frmnrty.MMControl1: play"}));
    QVERIFY(f.media.isPlaying(QStringLiteral("Frmnrty.MMControl1")));
    // The narration plays once: its end starts nothing.
    QVERIFY(f.media.finishPlay(QStringLiteral("Frmnrty.MMControl1")));
    ViewerFixture::settle();
    QCOMPARE(f.media.lines().size(), 2);
    // Return: gone at once, the narration with it.
    QVERIFY(f.press(1));
    QVERIFY(summary->isUnloaded());
    QCOMPARE(f.media.lines().mid(2), QStringList{"Frmnrty.MMControl1: close"});
}

void TestSoundViewers::clipLoopsUntilReturn()
{
    ViewerFixture f;
    auto *viewer = qobject_cast<ClipViewer *>(f.openExample(Target::Clip));
    QVERIFY(viewer);
    QCOMPARE(viewer->clip()->display(), f.box("Picture2"));
    f.media.clearLog();
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.media.finishPlay(QStringLiteral("Frm0501.MMControl2")));
        ViewerFixture::settle();
    }
    emit viewer->clip()->done(MMControl::Aborted);
    // Each end starts the clip again from its first frame; another code does not.
    QCOMPARE(f.takeLines(), (QStringList{"Frm0501.MMControl2: rewind", "Frm0501.MMControl2: play",
                                         "Frm0501.MMControl2: rewind", "Frm0501.MMControl2: play"}));
    // Return during playback: the clip stops at once and the viewer goes.
    QVERIFY(f.media.isPlaying(QStringLiteral("Frm0501.MMControl2")));
    QVERIFY(f.press(0));
    QCOMPARE(f.media.lines(), QStringList{"Frm0501.MMControl2: close"});
    QVERIFY(!f.media.player(QStringLiteral("Frm0501.MMControl2")));
    QVERIFY(viewer->isUnloaded());
}

void TestSoundViewers::slides_data()
{
    QTest::addColumn<QString>("presses"); // P Previous, N Next, Z Pause
    QTest::addColumn<int>("slide");
    QTest::addColumn<bool>("previousUp");
    QTest::addColumn<bool>("nextUp");
    QTest::addColumn<QStringList>("lastLines");

    QTest::newRow("start") << "" << 1 << false << true
                           << QStringList{"FrmMain.MMControl1: pause", "Frm0301.MMControl1: open nrty-1.wav",
                                          "Frm0301.MMControl1: rewind", "Frm0301.MMControl1: play"};
    QTest::newRow("next") << "N" << 2 << true << true << slideLines(2);
    QTest::newRow("next onto slide 4 hides Next") << "NNN" << 4 << true << false << slideLines(4);
    QTest::newRow("back from slide 4") << "NNNP" << 3 << true << true << slideLines(3);
    QTest::newRow("arriving at slide 1 leaves Previous up") << "NP" << 1 << true << true << slideLines(1);
    QTest::newRow("Previous on slide 1 keeps it, restarts and hides") << "NPP" << 1 << false << true
                                                                      << slideLines(1);
    QTest::newRow("pause") << "NZ" << 2 << true << true << QStringList{"Frm0301.MMControl1: pause"};
}

void TestSoundViewers::slides()
{
    QFETCH(QString, presses);
    QFETCH(int, slide);
    QFETCH(bool, previousUp);
    QFETCH(bool, nextUp);
    QFETCH(QStringList, lastLines);
    ViewerFixture f;
    Viewer *viewer = f.openExample(Target::Slides);
    QVERIFY(viewer);
    QStringList lines = f.takeLines();
    for (QChar press : presses) {
        const int index = press == QLatin1Char('P') ? 0 : press == QLatin1Char('N') ? 1 : 2;
        QVERIFY2(f.press(index), "the button to press is hidden");
        lines = f.takeLines();
    }
    QCOMPARE(lines, lastLines);
    // What is heard: the slide's own narration, unless paused.
    const QString narration = QStringLiteral("Frm0301.MMControl1");
    QCOMPARE(f.media.medium(narration), QStringLiteral("nrty-%1.wav").arg(slide));
    QCOMPARE(f.media.isPlaying(narration), !presses.endsWith(QLatin1Char('Z')));
    QVERIFY(f.shows(viewer->stage(), QStringLiteral(":\\temp\\disk3\\menu\\nrty0%1.jpg").arg(slide)));
    QCOMPARE(!f.button(0)->isHidden(), previousUp);
    QCOMPARE(!f.button(1)->isHidden(), nextUp);
}

QTEST_MAIN(TestSoundViewers)
#include "tst_soundviewers.moc"
