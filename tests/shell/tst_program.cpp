// Start-up: the disc search's outcomes and the first window.

#include "core/drivemap.h"
#include "core/scramble.h"
#include "widgets/appwindow.h"
#include "disc/directoryroot.h"
#include "widgets/picturebox.h"
#include "shell/program.h"
#include "shell/splashscreen.h"
#include "support/fakeroot.h"
#include "support/faultyroot.h"
#include "support/pictures.h"
#include "support/recordingbackend.h"

#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::FakeRoot;

// Starts the program on fake drives and a recording media back end, and checks what its disc
// search, first window and first disc reads lead to. Each test maps its drives, moves them with
// the back end into a Program and installs whatever watches or ends the run before calling run().
// That call returns 1 when the search fails; otherwise it stays in the event loop until a queued
// call exits it.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void noDiscShowsTheMessageAndEnds();
    void driveErrorEndsWithoutAMessage();
    void discFoundOpensTheStartupScreen();
    void scrambleKeyIsInferredOnceTheFirstFrameIsOut();
    void theFirstReadErrorOfTheDiscIsNoticedOnce();
};

void TestProgram::noDiscShowsTheMessageAndEnds()
{
    DriveMap drives;
    drives.map(QLatin1Char('c'), std::make_shared<FakeRoot>(QStringLiteral("/home/u/drive_c")));
    drives.map(QLatin1Char('d'), std::make_shared<FakeRoot>(QStringLiteral("/media/cdrom")));
    Program program(std::move(drives), std::make_unique<RecordingBackend>(), {});
    QStringList shown;
    // Set before run(), since the search reports from inside it. Collecting into a list checks the
    // number of messages as well as the wording.
    program.context().informationBox = [&](const QString &text) { shown.append(text); };
    QCOMPARE(program.run(), 1);
    QCOMPARE(shown, QStringList{QStringLiteral("Path not found! Please insert cd!")});
    QVERIFY(!program.window().isVisible());
}

void TestProgram::driveErrorEndsWithoutAMessage()
{
    DriveMap drives;
    auto broken = std::make_shared<FakeRoot>(QStringLiteral("/media/broken"));
    broken->setUnreadable(true);
    auto disc = std::make_shared<FakeRoot>();
    disc->add(QStringLiteral("temp\\map\\song.jpg"));
    // The unreadable drive precedes the good disc both by letter and in mapping order. The error
    // on d ends the search, so DiscDrive stays empty despite the disc on e.
    drives.map(QLatin1Char('d'), broken);
    drives.map(QLatin1Char('e'), disc);
    Program program(std::move(drives), std::make_unique<RecordingBackend>(), {});
    QStringList shown;
    program.context().informationBox = [&](const QString &text) { shown.append(text); };
    QCOMPARE(program.run(), 1);
    QVERIFY(shown.isEmpty());
    QVERIFY(program.context().state.DiscDrive.isEmpty());
}

void TestProgram::discFoundOpensTheStartupScreen()
{
    DriveMap drives;
    auto disc = std::make_shared<FakeRoot>();
    disc->add(QStringLiteral("temp\\map\\song.jpg"), tuxelan::testing::jpegBytes());
    disc->add(QStringLiteral("temp\\star.jpg"), tuxelan::testing::jpegBytes(QSize(800, 600)));
    disc->add(QStringLiteral("temp\\star.avi"));
    QByteArray closing = tuxelan::testing::bmpBytes();
    // The masks are applied in place and the key is not handed to the program, which has to work
    // out 0x1D2C from the scrambled bytes of end.song.
    applyScrambleMasks(closing, 0x1D2C);
    disc->add(QStringLiteral("temp\\map\\end.song"), closing);
    drives.map(QLatin1Char('c'), std::make_shared<FakeRoot>());
    drives.map(QLatin1Char('e'), disc);
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the move, because the unique pointer is empty afterwards. The program owns the
    // back end, so this is good only while program lives.
    RecordingBackend *media = backend.get();
    Program program(std::move(drives), std::move(backend), {});

    QString top;
    QRect stage;
    // Queued now but called only once run() turns the event loop, with the first screen already
    // up. The 0 given to exit() is what run() returns.
    QTimer::singleShot(0, [&] {
        top = program.window().top() ? program.window().top()->name() : QString();
        stage = program.window().top()->stage()->geometry();
        QCoreApplication::exit(0);
    });
    QCOMPARE(program.run(), 0);
    QCOMPARE(program.context().state.DiscDrive, QStringLiteral("e"));
    QCOMPARE(program.context().descrambler.key(), ScrambleKey(0x1D2C));
    QCOMPARE(top, QStringLiteral("FrmBeg"));
    QCOMPARE(stage.size(), QSize(800, 600));
    QCOMPARE(stage.center(), program.window().rect().center());
    // The splash video plays once the screen is active.
    QVERIFY(media->isPlaying(QStringLiteral("FrmBeg.MMControl2")));
    QCOMPARE(media->medium(QStringLiteral("FrmBeg.MMControl2")), QStringLiteral("star.avi"));
}

void TestProgram::scrambleKeyIsInferredOnceTheFirstFrameIsOut()
{
    DriveMap drives;
    auto disc = std::make_shared<FakeRoot>();
    disc->add(QStringLiteral("temp\\map\\song.jpg"), tuxelan::testing::jpegBytes());
    disc->add(QStringLiteral("temp\\star.jpg"), tuxelan::testing::jpegBytes(QSize(800, 600)));
    QByteArray closing = tuxelan::testing::jpegBytes();
    applyScrambleMasks(closing, 0x2B3A);
    disc->add(QStringLiteral("temp\\map\\end.song"), closing);
    drives.map(QLatin1Char('c'), std::make_shared<FakeRoot>());
    drives.map(QLatin1Char('d'), disc);
    Program program(std::move(drives), std::make_unique<RecordingBackend>(), {});

    const QString candidate = QStringLiteral("temp\\map\\end.song");
    QStringList openedByTheFirstFrame;
    // opened() is copied at the moment of the signal, so later reads cannot slip into the list.
    // Exiting through a zero timer gives the loop another turn for the read of end.song that
    // follows the first frame.
    QObject::connect(&program.window(), &AppWindow::firstFramePainted, [&] {
        openedByTheFirstFrame = disc->opened();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    });
    QCOMPARE(program.run(), 0);
    // The splash picture was read for the first frame; the key's candidate was not.
    QVERIFY(openedByTheFirstFrame.contains(QStringLiteral("temp\\star.jpg")));
    QVERIFY(!openedByTheFirstFrame.contains(candidate));
    // Then it was, without any screen asking for the key.
    QCOMPARE(disc->opened().count(candidate), 1);
    QCOMPARE(program.context().descrambler.key(), ScrambleKey(0x2B3A));
    QVERIFY(!program.window().windowIcon().isNull());
}

void TestProgram::theFirstReadErrorOfTheDiscIsNoticedOnce()
{
    auto disc = std::make_shared<FakeRoot>(QStringLiteral("/media/cdrom"));
    disc->add(QStringLiteral("temp\\map\\song.jpg"), tuxelan::testing::jpegBytes());
    disc->add(QStringLiteral("temp\\star.jpg"), tuxelan::testing::jpegBytes(QSize(800, 600)));
    disc->add(QStringLiteral("temp\\map\\jj.jpg"), tuxelan::testing::jpegBytes(QSize(800, 600)));
    auto scratched = std::make_shared<tuxelan::testing::FaultyRoot>(disc);
    // song.jpg stays readable, so the disc is still recognised. star.jpg fails during start-up;
    // jj.jpg is kept for the second error, which the test causes itself.
    scratched->inject(QStringLiteral("temp\\star.jpg"), tuxelan::testing::FaultyRoot::Fault::IoError);
    scratched->inject(QStringLiteral("temp\\map\\jj.jpg"), tuxelan::testing::FaultyRoot::Fault::IoError);
    DriveMap drives;
    drives.map(QLatin1Char('c'), std::make_shared<FakeRoot>());
    drives.map(QLatin1Char('d'), scratched);
    Program program(std::move(drives), std::make_unique<RecordingBackend>(), {});
    const auto notices = [&program] {
        return program.window().findChildren<QMessageBox *>(QStringLiteral("readErrorNotice"));
    };
    QString said;
    int shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (notices().isEmpty())
            return;
        // Stopped first, so that this handler cannot run again during the 300 ms wait and cause
        // further errors.
        poll.stop();
        said = notices().front()->text();
        // A second error in the same run is logged, not shown.
        QByteArray bytes(16, '\0');
        scratched->openRead({QStringLiteral("temp"), QStringLiteral("map"), QStringLiteral("jj.jpg")})->read(bytes.data(), 16);
        // Leaves a second notice time to appear; a count of 1 afterwards means none did.
        QTimer::singleShot(300, [&] {
            shown = int(notices().size());
            QCoreApplication::exit(0);
        });
    });
    poll.start(20);
    // If no notice comes, this ends the run after five seconds. run() still returns 0 then, but
    // shown is still 0 and its comparison fails.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(0); });
    QCOMPARE(program.run(), 0);
    QCOMPARE(shown, 1);
    // The fault was set with backslashes, but the notice names the path with slashes, relative to
    // the disc's root.
    QVERIFY2(said.startsWith(QStringLiteral("The disc could not be read at temp/star.jpg ")), qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral("tuxelan --check --disc /media/cdrom lists every file that cannot be read.")),
             qPrintable(said));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
