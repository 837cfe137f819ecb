// The multimedia device's command semantics, on the recording back end.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "support/fakeroot.h"
#include "support/recordingbackend.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::FakeRoot;
using Mode = MMControl::Mode;

namespace {

// Everything one test needs, with the medium's events under the test's own control: a device wired
// to a recording back end and to a made-up drive d. The members depend on their order, since files
// keeps to drives, device takes backend and files, and done listens to device. Each is built after
// what it uses and destroyed before it, so moving one breaks construction.
struct Fixture {
    DriveMap drives;
    FileServices files{drives};
    RecordingBackend backend;
    MMControl device{QStringLiteral("Frm.MMControl1"), backend, files};
    // Collects the codes of the done signal as they are delivered. It is never cleared, so a later
    // check in the same test sees the earlier codes too.
    QSignalSpy done{&device, &MMControl::done};

    Fixture()
    {
        // The paths are added without a drive letter; mapping the root to d is what makes
        // d:\temp\wave\mm.wav resolve.
        auto d = std::make_shared<FakeRoot>();
        d->add(QStringLiteral("temp\\wave\\mm.wav"));
        d->add(QStringLiteral("temp\\wave\\other.wav"));
        d->add(QStringLiteral("temp\\clip.avi"));
        drives.map(QLatin1Char('d'), d);
        device.setDeviceType(QStringLiteral("WaveAudio"));
        device.setFileName(QStringLiteral("d:\\temp\\wave\\mm.wav"));
    }
    // Sends the commands back to back without running the event loop. A done posted by one command
    // is therefore still waiting when the next one runs, which several tests rely on.
    void run(const QStringList &commands)
    {
        for (const QString &command : commands)
            device.command(command);
    }
    // Runs the pending events first, because done is posted and would otherwise be missing. The
    // result is all codes since the fixture was built, in order of arrival: 1 for a play that
    // reached its end, 2 for one replaced by another play, 4 for one aborted.
    QList<qint16> codes()
    {
        QCoreApplication::processEvents();
        QList<qint16> result;
        for (const QList<QVariant> &args : std::as_const(done))
            result.append(args.at(0).value<qint16>());
        return result;
    }
    // Null while the device has no medium open, so check it before use where the mode may be
    // Closed.
    RecordingPlayer *player() { return backend.player(device.name()); }
};

} // namespace

class TestMMControl : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void playToTheEndReportsSuccess();
    void doneIsPostedNotEmitted();
    void successOfAClosedMediumIsNotReported();
    void openOnTheSameFileKeepsThePlay();
    void openOnAnotherFileReopens();
    void missingFileFailsSilently();
    void brokenMediumClosesTheDevice();
    void shutdownReportsNothing();
    void everyCommandIsLoggedUnderTheCoursesWord();
    void repeatLoopsOnlyThePlayThatAskedForIt_data();
    void repeatLoopsOnlyThePlayThatAskedForIt();
    void closeLeavesTheTailAsTheCallerSays_data();
    void closeLeavesTheTailAsTheCallerSays();
    void typedPlayOfAFileSetsUpTheDevice();
};

// Each row starts from a fresh closed device. An empty code list means that no done may arrive at
// all, not that its value is ignored.
void TestMMControl::commands_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<qint16>>("codes");

    using C = QList<qint16>;
    QTest::newRow("open, rewind") << QStringList{"Open", "Prev"} << int(Mode::Stopped) << C{};
    QTest::newRow("letter case does not matter") << QStringList{"OPEN", "prev", "PLAY"} << int(Mode::Playing) << C{};
    QTest::newRow("commands to a closed device do nothing") << QStringList{"Prev", "Play", "pause", "stop", "close"}
                                                           << int(Mode::Closed) << C{};
    QTest::newRow("pause") << QStringList{"Open", "Play", "pause"} << int(Mode::Paused) << C{};
    // Pause is a toggle, and neither step ends the play, so no code is due.
    QTest::newRow("second pause resumes") << QStringList{"Open", "Play", "pause", "pause"} << int(Mode::Playing) << C{};
    QTest::newRow("pause when stopped does nothing") << QStringList{"Open", "pause"} << int(Mode::Stopped) << C{};
    QTest::newRow("stop aborts the play") << QStringList{"Open", "Play", "stop"} << int(Mode::Stopped) << C{4};
    QTest::newRow("stop while paused aborts the play") << QStringList{"Open", "Play", "pause", "stop"}
                                                       << int(Mode::Stopped) << C{4};
    QTest::newRow("close aborts the play") << QStringList{"Open", "Play", "close"} << int(Mode::Closed) << C{4};
    QTest::newRow("rewind aborts the play") << QStringList{"Open", "Play", "Prev"} << int(Mode::Stopped) << C{4};
    // Only the first play has ended, so there is a single 2; the second still runs and has nothing
    // to report.
    QTest::newRow("play supersedes a play") << QStringList{"Open", "Play", "Play"} << int(Mode::Playing) << C{2};
    // The second "Open" finds the same file open and leaves the play alone; "prev" then aborts it
    // with 4. By the last "play" the device is stopped, so nothing is superseded and no 2 follows.
    QTest::newRow("restart: open, prev, play while playing") << QStringList{"Open", "prev", "play", "Open", "prev", "play"}
                                                             << int(Mode::Playing) << C{4};
    // The 4 posted by "close" survives the close and the new "Open". Only a waiting success is
    // dropped with its medium.
    QTest::newRow("music toggled off and on") << QStringList{"Open", "Prev", "Play", "close", "Open", "Prev", "Play"}
                                              << int(Mode::Playing) << C{4};
    QTest::newRow("stop and close of a closed device") << QStringList{"Open", "close", "stop", "close"}
                                                       << int(Mode::Closed) << C{};
    QTest::newRow("unknown command") << QStringList{"Open", "eject"} << int(Mode::Stopped) << C{};
}

void TestMMControl::commands()
{
    QFETCH(QStringList, commands);
    QFETCH(int, mode);
    QFETCH(QList<qint16>, codes);
    Fixture f;
    f.run(commands);
    QCOMPARE(int(f.device.mode()), mode);
    QCOMPARE(f.codes(), codes);
    // The back end follows the device.
    const bool playing = Mode(mode) == Mode::Playing;
    // A paused device must count as not playing here, which shows that the pause reached the
    // player and did not just change the device's mode.
    QCOMPARE(f.backend.isPlaying(f.device.name()), playing);
    QCOMPARE(f.player() != nullptr, Mode(mode) != Mode::Closed);
}

// Covers the natural end of a play, then a done handler that issues commands to the very device
// that is reporting.
void TestMMControl::playToTheEndReportsSuccess()
{
    Fixture f;
    f.run({"Open", "Prev", "Play"});
    QVERIFY(f.backend.finishPlay(f.device.name()));
    QCOMPARE(f.codes(), QList<qint16>{1});
    QCOMPARE(f.device.mode(), Mode::Stopped);
    // A loop built on the done handler: "Prev", "Play" again, and again.
    connect(&f.device, &MMControl::done, &f.device, [&](qint16 code) {
        // Only a success restarts the play. Without this check the 4 from the "stop" below would
        // start it again.
        if (code == 1)
            f.run({"Prev", "Play"});
    });
    f.run({"Prev", "Play"});
    QVERIFY(f.backend.finishPlay(f.device.name()));
    QCoreApplication::processEvents();
    // The handler ran inside the event pass above and has already started the next play.
    QCOMPARE(f.device.mode(), Mode::Playing);
    QVERIFY(f.player()->state() == RecordingPlayer::State::Playing);
    // Ending a play that was stopped first reports nothing more.
    f.run({"stop"});
    // False because no play was running that could be ended.
    QVERIFY(!f.backend.finishPlay(f.device.name()));
    // One 1 from the play before the handler was connected, one from the looped play, and the 4
    // from "stop".
    QCOMPARE(f.codes(), (QList<qint16>{1, 1, 4}));
}

void TestMMControl::successOfAClosedMediumIsNotReported()
{
    // The play ends, and before its done arrives the screen moves on to another
    // medium: the handler must not loop the new one on the old one's end.
    Fixture f;
    f.run({"Open", "Prev", "Play"});
    // No events run between this end and the "close", so the success is still waiting when its
    // medium goes.
    f.backend.finishPlay(f.device.name());
    f.run({"close"});
    f.device.setFileName(QStringLiteral("d:\\temp\\wave\\other.wav"));
    f.run({"Open", "Prev", "Play"});
    QCOMPARE(f.codes(), QList<qint16>{});
    QCOMPARE(f.device.mode(), Mode::Playing);
}

void TestMMControl::doneIsPostedNotEmitted()
{
    Fixture f;
    f.run({"Open", "Play"});
    f.backend.finishPlay(f.device.name());
    // The play has ended, yet nothing is delivered until the event loop runs. A handler thus never
    // runs inside the call that ended the play.
    QCOMPARE(f.done.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(f.done.size(), 1);
}

void TestMMControl::openOnTheSameFileKeepsThePlay()
{
    Fixture f;
    f.run({"Open", "Play"});
    RecordingPlayer *before = f.player();
    f.run({"Open"});
    // The same player object, still playing and with no code, shows that the medium was neither
    // closed nor rewound.
    QCOMPARE(f.player(), before);
    QCOMPARE(f.device.mode(), Mode::Playing);
    QCOMPARE(f.codes(), QList<qint16>{});
}

// The new name takes effect with the next "Open", which closes the old medium, aborting its play
// with 4, and leaves the new one stopped instead of playing on.
void TestMMControl::openOnAnotherFileReopens()
{
    Fixture f;
    f.run({"Open", "Play"});
    f.device.setFileName(QStringLiteral("d:\\temp\\wave\\other.wav"));
    f.run({"Open"});
    QCOMPARE(f.device.openFile(), QStringLiteral("d:\\temp\\wave\\other.wav"));
    QCOMPARE(f.device.mode(), Mode::Stopped);
    QCOMPARE(f.codes(), QList<qint16>{4});
}

void TestMMControl::missingFileFailsSilently()
{
    Fixture f;
    f.device.setFileName(QStringLiteral("d:\\temp\\wave\\missing.wav"));
    // The failed "Open" leaves the device closed, so "Prev" and "Play" fall through as commands to
    // a closed device and no error code is sent.
    f.run({"Open", "Prev", "Play"});
    QCOMPARE(f.device.mode(), Mode::Closed);
    QVERIFY(!f.player());
    QCOMPARE(f.codes(), QList<qint16>{});
    // An unknown device type opens nothing either.
    f.device.setFileName(QStringLiteral("d:\\temp\\wave\\mm.wav"));
    // The file name is valid again here, so the type alone keeps the device closed.
    f.device.setDeviceType(QStringLiteral("CDAudio"));
    f.run({"Open"});
    QCOMPARE(f.device.mode(), Mode::Closed);
    // Without a type the extension decides.
    f.device.setDeviceType(QString());
    f.device.setFileName(QStringLiteral("d:\\temp\\clip.avi"));
    f.run({"Open"});
    QCOMPARE(f.player()->type(), MediaType::AviVideo);
}

void TestMMControl::brokenMediumClosesTheDevice()
{
    Fixture f;
    // Must be set before "Open", and applies to one open only, which is why the retry at the end
    // succeeds.
    f.backend.failNextOpen(f.device.name());
    // The failure is reported through the event loop, so "Prev" and "Play" are issued before the
    // device learns of it. The play lost that way sends no code.
    f.run({"Open", "Prev", "Play"});
    QCoreApplication::processEvents(); // the failure arrives
    QCoreApplication::processEvents(); // the failed player is released
    QCOMPARE(f.device.mode(), Mode::Closed);
    QCOMPARE(f.codes(), QList<qint16>{});
    f.run({"Play", "pause"});
    QCOMPARE(f.device.mode(), Mode::Closed);
    // The next "Open" tries again.
    f.run({"Open", "Play"});
    QCOMPARE(f.device.mode(), Mode::Playing);
}

// After shutdown the device drops a waiting done, clears its picture and ignores further commands,
// so a late event cannot reach a screen that is going away.
void TestMMControl::shutdownReportsNothing()
{
    Fixture f;
    PictureBox box;
    f.device.setDeviceType(QStringLiteral("avivideo"));
    f.device.setFileName(QStringLiteral("d:\\temp\\clip.avi"));
    f.device.setDisplay(&box);
    f.run({"Open", "Play"});
    // Puts a picture in the box, so that the null frame checked at the end must come from the
    // shutdown.
    box.setVideoFrame(QImage(4, 4, QImage::Format_RGB32));
    f.backend.finishPlay(f.device.name()); // done(1) is on its way
    f.device.shutdown();
    // These would reopen a device that was merely closed; after shutdown it stays closed.
    f.run({"Open", "Play"});
    QCOMPARE(f.codes(), QList<qint16>{});
    QCOMPARE(f.device.mode(), Mode::Closed);
    QVERIFY(box.videoFrame().isNull());
}

// Qt Test fails a test whose expected messages do not all appear, so each ignoreMessage below is a
// check. Seven are expected for seven calls: the log uses one spelling whatever the case typed,
// direct method calls are logged like commands, and the second "close" is logged although the
// device is already closed.
void TestMMControl::everyCommandIsLoggedUnderTheCoursesWord()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tuxelan.media.commands.debug=true"));
    Fixture f;
    for (const char *word : {"Open", "Prev", "Play", "pause", "stop", "close", "close"})
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Frm.MMControl1 %1 d:\\temp\\wave\\mm.wav")
                                                         .arg(QString::fromLatin1(word))));
    f.run({"OPEN", "prev"});
    f.device.play();
    f.device.pause();
    f.device.stop();
    f.device.close(TailPolicy::PlayOut);
    f.run({"CLOSE"});
    // The filter rules hold for the whole process, so they are reset for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

void TestMMControl::repeatLoopsOnlyThePlayThatAskedForIt_data()
{
    QTest::addColumn<QString>("script"); // R a repeating play, O a play once, E the end, C close, S stop
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<qint16>>("codes");
    QTest::addColumn<QStringList>("calls");

    using C = QList<qint16>;
    QTest::newRow("once: the end stops it") << "OE" << int(Mode::Stopped) << C{1}
                                            << QStringList{"open mm.wav", "rewind", "play"};
    QTest::newRow("repeat: the end starts it again from the first frame")
        << "RE" << int(Mode::Playing) << C{1} << QStringList{"open mm.wav", "rewind", "play", "rewind", "play"};
    QTest::newRow("repeat, twice round") << "REE" << int(Mode::Playing) << C{1, 1}
                                         << QStringList{"open mm.wav", "rewind", "play", "rewind", "play",
                                                        "rewind", "play"};
    // The second openAndPlay keeps the open medium and rewinds it, which aborts the repeating
    // play: hence 4 and not 2. Its own end gives 1, and no third "play" follows because the loop
    // choice belongs to the latest play.
    QTest::newRow("a play once after a repeating one does not loop")
        << "ROE" << int(Mode::Stopped) << C{4, 1} << QStringList{"open mm.wav", "rewind", "play", "rewind", "play"};
    // The device's stop reaches the player as a "pause"; the medium stays open.
    QTest::newRow("stopped before its end: nothing repeats") << "RS" << int(Mode::Stopped) << C{4}
                                                            << QStringList{"open mm.wav", "rewind", "play", "pause"};
    QTest::newRow("closed after its end, before the report: nothing repeats")
        << "REC" << int(Mode::Closed) << C{} << QStringList{"open mm.wav", "rewind", "play", "close"};
}

// Runs the script one letter at a time, delivering events after each step so that a repeat can
// start before the next letter.
void TestMMControl::repeatLoopsOnlyThePlayThatAskedForIt()
{
    QFETCH(QString, script);
    QFETCH(int, mode);
    QFETCH(QList<qint16>, codes);
    QFETCH(QStringList, calls);
    Fixture f;
    for (int i = 0; i < script.size(); ++i) {
        const QChar step = script.at(i);
        // False only for an E directly followed by C, as in "REC". Delivering events there would
        // restart the play before the close and the row would no longer test the gap between end
        // and report.
        const bool reportNow = !(step == QLatin1Char('E') && i + 1 < script.size() && script.at(i + 1) == 'C');
        if (step == QLatin1Char('R'))
            f.device.openAndPlay(MMControl::Loop::Repeat);
        else if (step == QLatin1Char('O'))
            f.device.openAndPlay(MMControl::Loop::Once);
        else if (step == QLatin1Char('E'))
            QVERIFY(f.backend.finishPlay(f.device.name()));
        else if (step == QLatin1Char('C'))
            f.device.close(TailPolicy::Cut);
        else if (step == QLatin1Char('S'))
            f.device.stop();
        if (reportNow)
            QCoreApplication::processEvents();
    }
    QCOMPARE(int(f.device.mode()), mode);
    QCOMPARE(f.codes(), codes);
    QCOMPARE(f.backend.calls(f.device.name()), calls);
}

void TestMMControl::closeLeavesTheTailAsTheCallerSays_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("lastCall");
    QTest::newRow("play out") << "play out" << "close, playing out";
    QTest::newRow("cut") << "cut" << "close";
    QTest::newRow("the course's word") << "close" << "close";
    QTest::newRow("the screen goes") << "shutdown" << "close";
    QTest::newRow("another file opened") << "reopen" << "close";
}

// In each case the play has already ended when the medium is closed; what differs is whether the
// remaining sound may play out. Only an explicit PlayOut allows it.
void TestMMControl::closeLeavesTheTailAsTheCallerSays()
{
    QFETCH(QString, how);
    QFETCH(QString, lastCall);
    Fixture f;
    f.device.openAndPlay(MMControl::Loop::Once);
    QVERIFY(f.backend.finishPlay(f.device.name()));
    if (how == QLatin1String("play out"))
        f.device.close(TailPolicy::PlayOut);
    else if (how == QLatin1String("cut"))
        f.device.close(TailPolicy::Cut);
    else if (how == QLatin1String("close"))
        f.run({"close"});
    else if (how == QLatin1String("shutdown"))
        f.device.shutdown();
    else {
        f.device.setFileName(QStringLiteral("d:\\temp\\wave\\other.wav"));
        f.device.open();
    }
    const QStringList calls = f.backend.calls(f.device.name());
    // The calls "open", "rewind" and "play" take places 0 to 2, so the close is at 3. It is not
    // always the last call, as the reopen case goes on to open other.wav. With too few calls mid
    // gives an empty list, and the comparison fails cleanly.
    QCOMPARE(calls.mid(3, 1), QStringList{lastCall});
}

void TestMMControl::typedPlayOfAFileSetsUpTheDevice()
{
    Fixture f;
    PictureBox box;
    // The type is emptied and the file name is still the fixture's mm.wav, so what is checked
    // below must come from playFile's own arguments.
    f.device.setDeviceType(QString());
    f.device.playFile(MediaType::AviVideo, QStringLiteral("d:\\temp\\clip.avi"), &box, MMControl::Loop::Once);
    QCOMPARE(f.device.mode(), Mode::Playing);
    QCOMPARE(f.device.openFile(), QStringLiteral("d:\\temp\\clip.avi"));
    QCOMPARE(f.device.display(), &box);
    QCOMPARE(f.player()->type(), MediaType::AviVideo);
    QCOMPARE(f.backend.calls(f.device.name()), (QStringList{"open clip.avi", "rewind", "play"}));
    // The frame the clip shows is in its box.
    QVERIFY(!box.videoFrame().isNull());
    // Played again from the start on the medium open now; an open of the same file keeps it.
    f.backend.clearLog();
    // With the log cleared, a reopened medium would show up as an "open" before the "rewind".
    f.device.openAndPlay(MMControl::Loop::Once);
    QCOMPARE(f.backend.calls(f.device.name()), (QStringList{"rewind", "play"}));
}

// Supplies the application object whose event loop delivers the posted signals. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMMControl)
#include "tst_mmcontrol.moc"
