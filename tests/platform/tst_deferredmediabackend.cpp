// The media back end that is loaded after start-up: its stand-in players, the load's
// outcomes (on a recording back end, through a loader the test holds back), and the
// media module's loader on files that are not a usable module.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "platform/media/deferredmediabackend.h"
#include "platform/media/mediamodule.h"
#include "platform/media/mmcontrol.h"
#include "platform/picturebox.h"
#include "support/fakeroot.h"
#include "support/recordingbackend.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <future>

using namespace tuxelan;
using State = DeferredMediaBackend::State;
using PlayerState = RecordingPlayer::State;

namespace {

const QString kDevice = QStringLiteral("Frm.MMControl1");

enum class Outcome {
    Loads,        // the real back end is a RecordingBackend
    Fails,        // the loader reports an error
    MakesNothing, // the loader succeeds but the back end it makes is null
};

// A deferred back end whose loader waits until the test lets it return.
struct Fixture {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool gateOpen = false;
    std::atomic<int> loads{0};
    std::atomic<bool> loaderReturned{false};
    int creates = 0;
    RecordingBackend *recording = nullptr;
    QStringList failingDevices; // their first open fails on the real back end
    std::unique_ptr<DeferredMediaBackend> backend;

    explicit Fixture(Outcome outcome = Outcome::Loads)
    {
        backend = std::make_unique<DeferredMediaBackend>([this, outcome] {
            ++loads;
            opened.wait();
            DeferredMediaBackend::Loaded loaded;
            loaded.origin = QStringLiteral("the test");
            if (outcome == Outcome::Fails)
                loaded.error = QStringLiteral("the test's loader fails");
            else
                loaded.create = [this, outcome]() -> std::unique_ptr<MediaBackend> {
                    ++creates;
                    if (outcome == Outcome::MakesNothing)
                        return nullptr;
                    auto real = std::make_unique<RecordingBackend>();
                    for (const QString &device : std::as_const(failingDevices))
                        real->failNextOpen(device);
                    recording = real.get();
                    return real;
                };
            loaderReturned = true;
            return loaded;
        });
        backend->start();
    }
    ~Fixture()
    {
        openGate();
        backend.reset();
    }
    void openGate()
    {
        if (!gateOpen)
            gate.set_value();
        gateOpen = true;
    }
    // Lets the loader return and waits until its result has been taken in.
    bool finishLoad()
    {
        openGate();
        return QTest::qWaitFor([this] { return backend->state() != State::Loading; }, 5000);
    }
};

std::unique_ptr<QIODevice> source(QPointer<QBuffer> *watch = nullptr)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(QByteArray("RIFF....AVI LIST"));
    buffer->open(QIODevice::ReadOnly);
    if (watch)
        *watch = buffer.get();
    return buffer;
}

enum class Call { Rewind, Play, Pause };

void make(MediaPlayer &player, Call call)
{
    switch (call) {
    case Call::Rewind:
        player.rewind();
        break;
    case Call::Play:
        player.play();
        break;
    case Call::Pause:
        player.pause();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Outcome)

class TestDeferredMediaBackend : public QObject {
    Q_OBJECT
private slots:
    void callsWhileLoadingAreMadeInOrder_data();
    void callsWhileLoadingAreMadeInOrder();
    void callsAfterTheLoadGoStraightThrough();
    void signalsOfTheRealPlayerComeThrough_data();
    void signalsOfTheRealPlayerComeThrough();
    void aDeviceDrivenWhileLoading();
    void standInGoneBeforeTheLoad_data();
    void standInGoneBeforeTheLoad();
    void backendGoneBeforeItsResultArrived();
    void failedLoadFailsEveryPlayer_data();
    void failedLoadFailsEveryPlayer();
    void aDeviceAfterAFailedLoad();
    void loadStartsAfterTheFirstPaint();
    void loadStartsLateWhenNothingPaints();

    void moduleLoaderErrors_data();
    void moduleLoaderErrors();
    void moduleIsNeverTakenFromTheWorkingDirectory();
};

void TestDeferredMediaBackend::callsWhileLoadingAreMadeInOrder_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<PlayerState>("state");
    QTest::addColumn<bool>("atStart");
    using L = QList<Call>;
    QTest::newRow("open only") << L{} << PlayerState::Opened << true;
    QTest::newRow("rewind, play") << L{Call::Rewind, Call::Play} << PlayerState::Playing << false;
    QTest::newRow("play, pause") << L{Call::Play, Call::Pause} << PlayerState::Paused << false;
    QTest::newRow("pause, play") << L{Call::Pause, Call::Play} << PlayerState::Playing << false;
    QTest::newRow("play, rewind") << L{Call::Play, Call::Rewind} << PlayerState::Opened << true;
    QTest::newRow("rewind, play, pause, play") << L{Call::Rewind, Call::Play, Call::Pause, Call::Play}
                                               << PlayerState::Playing << false;
}

void TestDeferredMediaBackend::callsWhileLoadingAreMadeInOrder()
{
    QFETCH(QList<Call>, calls);
    QFETCH(PlayerState, state);
    QFETCH(bool, atStart);
    Fixture f;
    PictureBox box;
    std::unique_ptr<MediaPlayer> player = f.backend->createPlayer(kDevice);
    QVERIFY(player);
    player->open(MediaType::AviVideo, source(), &box);
    for (Call call : std::as_const(calls))
        make(*player, call);
    QCOMPARE(f.creates, 0);

    QVERIFY(f.finishLoad());
    QCOMPARE(f.backend->state(), State::Ready);
    QCOMPARE(f.creates, 1);
    RecordingPlayer *real = f.recording->player(kDevice);
    QVERIFY2(real, "the stand-in did not get its real player");
    QCOMPARE(real->state(), state);
    QCOMPARE(real->atStart(), atStart);
    QCOMPARE(real->type(), MediaType::AviVideo);
    // The display box reached the real player: it paints once played.
    QCOMPARE(!box.videoFrame().isNull(), calls.contains(Call::Play));
}

void TestDeferredMediaBackend::callsAfterTheLoadGoStraightThrough()
{
    Fixture f;
    std::unique_ptr<MediaPlayer> early = f.backend->createPlayer(kDevice);
    early->open(MediaType::WaveAudio, source(), nullptr);
    QVERIFY(f.finishLoad());
    RecordingPlayer *real = f.recording->player(kDevice);
    QVERIFY(real);
    early->play();
    QCOMPARE(real->state(), PlayerState::Playing);
    early->pause();
    QCOMPARE(real->state(), PlayerState::Paused);
    early->close(TailPolicy::Cut);
    QCOMPARE(real->state(), PlayerState::Closed);

    // Players asked for now are the real back end's own.
    const QString other = QStringLiteral("Frm.MMControl2");
    std::unique_ptr<MediaPlayer> late = f.backend->createPlayer(other);
    QCOMPARE(late.get(), static_cast<MediaPlayer *>(f.recording->player(other)));
    QCOMPARE(f.creates, 1);
}

void TestDeferredMediaBackend::signalsOfTheRealPlayerComeThrough_data()
{
    QTest::addColumn<bool>("brokenMedium");
    QTest::newRow("finished") << false;
    QTest::newRow("failed") << true;
}

void TestDeferredMediaBackend::signalsOfTheRealPlayerComeThrough()
{
    QFETCH(bool, brokenMedium);
    Fixture f;
    if (brokenMedium)
        f.failingDevices.append(kDevice);
    std::unique_ptr<MediaPlayer> player = f.backend->createPlayer(kDevice);
    QSignalSpy finished(player.get(), &MediaPlayer::finished);
    QSignalSpy failed(player.get(), &MediaPlayer::failed);
    player->open(MediaType::WaveAudio, source(), nullptr);
    player->play();
    QVERIFY(f.finishLoad());
    if (brokenMedium) {
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!f.recording->isPlaying(kDevice));
    } else {
        QVERIFY(f.recording->finishPlay(kDevice));
        QCOMPARE(finished.count(), 1);
    }
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), brokenMedium ? 0 : 1);
    QCOMPARE(failed.count(), brokenMedium ? 1 : 0);
}

void TestDeferredMediaBackend::aDeviceDrivenWhileLoading()
{
    // A screen's device opens and plays its clip before the back end is there, as the
    // splash screen does; the play then runs and reports its end as usual.
    Fixture f;
    DriveMap drives;
    auto disc = std::make_shared<tuxelan::testing::FakeRoot>();
    disc->add(QStringLiteral("temp\\star.avi"));
    drives.map(QLatin1Char('d'), disc);
    FileServices files(drives);
    PictureBox box;
    MMControl device(kDevice, *f.backend, files);
    QSignalSpy done(&device, &MMControl::done);
    device.setDeviceType(QStringLiteral("AviVideo"));
    device.setDisplay(&box);
    device.setFileName(QStringLiteral("d:\\temp\\star.avi"));
    for (const char *command : {"Open", "Prev", "Play"})
        device.command(QLatin1String(command));
    QCOMPARE(device.mode(), MMControl::Mode::Playing);

    QVERIFY(f.finishLoad());
    QVERIFY(f.recording->isPlaying(kDevice));
    // What the device did while loading reached the real player, in order.
    QCOMPARE(f.recording->calls(kDevice), (QStringList{"open star.avi", "rewind", "play"}));
    QVERIFY(f.recording->finishPlay(kDevice));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<qint16>(), qint16(MMControl::Successful));
    QCOMPARE(device.mode(), MMControl::Mode::Stopped);

    device.command(QStringLiteral("close"));
    QVERIFY(!f.recording->player(kDevice));
    QVERIFY(box.videoFrame().isNull());
}

void TestDeferredMediaBackend::standInGoneBeforeTheLoad_data()
{
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("destroyed") << false;
    QTest::newRow("closed, destroyed after the load") << true;
}

void TestDeferredMediaBackend::standInGoneBeforeTheLoad()
{
    QFETCH(bool, closedFirst);
    Fixture f;
    PictureBox box;
    QImage earlier(8, 8, QImage::Format_RGB32);
    earlier.fill(Qt::red);
    box.setVideoFrame(earlier); // left by an earlier clip
    QPointer<QBuffer> medium;
    std::unique_ptr<MediaPlayer> player = f.backend->createPlayer(kDevice);
    QSignalSpy failed(player.get(), &MediaPlayer::failed);
    player->open(MediaType::AviVideo, source(&medium), &box);
    player->play();
    QVERIFY(medium);
    if (closedFirst) {
        player->close(TailPolicy::Cut);
        // As a real player's close: the box is cleared and the medium let go.
        QVERIFY(box.videoFrame().isNull());
        QVERIFY(!medium);
        player->play();
    } else {
        player.reset();
        QVERIFY(!medium);
    }
    QVERIFY(f.finishLoad());
    QCOMPARE(f.backend->state(), State::Ready);
    // No real player was made for a stand-in that is gone or closed.
    QVERIFY(!f.recording->player(kDevice));
    QCoreApplication::processEvents();
    if (player)
        QCOMPARE(failed.count(), 0);
    player.reset();
}

void TestDeferredMediaBackend::backendGoneBeforeItsResultArrived()
{
    auto f = std::make_unique<Fixture>();
    std::unique_ptr<MediaPlayer> player = f->backend->createPlayer(kDevice);
    QPointer<QBuffer> medium;
    player->open(MediaType::WaveAudio, source(&medium), nullptr);
    f->openGate();
    // Waited for without turning the event loop, which would take the result in.
    QDeadlineTimer deadline(5000);
    while (!f->loaderReturned && !deadline.hasExpired())
        QThread::msleep(2);
    QVERIFY(f->loaderReturned);
    // The result is on its way to the event loop; the back end goes first.
    f->backend.reset();
    QCoreApplication::processEvents();
    QCOMPARE(f->creates, 0);
    // Its stand-in never gets a real player; it lets the medium go with it.
    player.reset();
    QVERIFY(!medium);
    QCoreApplication::processEvents();
}

void TestDeferredMediaBackend::failedLoadFailsEveryPlayer_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("the loader fails") << Outcome::Fails;
    QTest::newRow("the back end is not made") << Outcome::MakesNothing;
}

void TestDeferredMediaBackend::failedLoadFailsEveryPlayer()
{
    QFETCH(Outcome, outcome);
    Fixture f(outcome);
    // Opened before the load ends; made before it and opened after; made after it.
    std::unique_ptr<MediaPlayer> opened = f.backend->createPlayer(QStringLiteral("A"));
    std::unique_ptr<MediaPlayer> idle = f.backend->createPlayer(QStringLiteral("B"));
    QSignalSpy openedFailed(opened.get(), &MediaPlayer::failed);
    QSignalSpy idleFailed(idle.get(), &MediaPlayer::failed);
    QPointer<QBuffer> firstMedium;
    opened->open(MediaType::AviVideo, source(&firstMedium), nullptr);
    opened->play();

    QVERIFY(f.finishLoad());
    QCOMPARE(f.backend->state(), State::Unavailable);
    QVERIFY(!f.backend->backend());
    QVERIFY(!firstMedium);
    QCOMPARE(openedFailed.count(), 0); // posted, not emitted from inside the load's end
    QTRY_COMPARE(openedFailed.count(), 1);

    QPointer<QBuffer> secondMedium;
    idle->open(MediaType::WaveAudio, source(&secondMedium), nullptr);
    QVERIFY(!secondMedium);
    QCOMPARE(idleFailed.count(), 0); // posted, as a player posts it
    QTRY_COMPARE(idleFailed.count(), 1);

    std::unique_ptr<MediaPlayer> late = f.backend->createPlayer(QStringLiteral("C"));
    QVERIFY(late);
    QSignalSpy lateFailed(late.get(), &MediaPlayer::failed);
    QSignalSpy lateFinished(late.get(), &MediaPlayer::finished);
    late->open(MediaType::WaveAudio, source(), nullptr);
    late->rewind();
    late->play();
    late->pause();
    QTRY_COMPARE(lateFailed.count(), 1);

    // Once failed, a player stays quiet: nothing more for anything after.
    opened->play();
    idle->open(MediaType::WaveAudio, source(), nullptr);
    late->open(MediaType::WaveAudio, source(), nullptr);
    QTest::qWait(20);
    QCOMPARE(openedFailed.count(), 1);
    QCOMPARE(idleFailed.count(), 1);
    QCOMPARE(lateFailed.count(), 1);
    QCOMPARE(lateFinished.count(), 0);
    QCOMPARE(f.creates, outcome == Outcome::MakesNothing ? 1 : 0);
}

void TestDeferredMediaBackend::aDeviceAfterAFailedLoad()
{
    // Without a media back end the screens go on with empty boxes: a device that was
    // playing closes without reporting, as on a medium that cannot be played.
    Fixture f(Outcome::Fails);
    DriveMap drives;
    auto disc = std::make_shared<tuxelan::testing::FakeRoot>();
    disc->add(QStringLiteral("temp\\star.avi"));
    drives.map(QLatin1Char('d'), disc);
    FileServices files(drives);
    MMControl device(kDevice, *f.backend, files);
    QSignalSpy done(&device, &MMControl::done);
    device.setDeviceType(QStringLiteral("AviVideo"));
    device.setFileName(QStringLiteral("d:\\temp\\star.avi"));
    for (const char *command : {"Open", "Prev", "Play"})
        device.command(QLatin1String(command));
    QVERIFY(f.finishLoad());
    QTRY_COMPARE(device.mode(), MMControl::Mode::Closed);
    // A later open fails the same way.
    device.command(QStringLiteral("Open"));
    QCOMPARE(device.mode(), MMControl::Mode::Stopped);
    device.command(QStringLiteral("Play"));
    QTRY_COMPARE(device.mode(), MMControl::Mode::Closed);
    QTest::qWait(20);
    QCOMPARE(done.count(), 0);
}

void TestDeferredMediaBackend::loadStartsAfterTheFirstPaint()
{
    std::atomic<int> loads{0};
    DeferredMediaBackend backend([&loads] {
        ++loads;
        return DeferredMediaBackend::Loaded{{}, {}, QStringLiteral("nothing to load")};
    });
    backend.startAfterFirstPaint(60000);
    QTest::qWait(100);
    QVERIFY(!backend.isStarted());
    QCOMPARE(loads.load(), 0);

    QWidget window;
    window.resize(64, 48);
    window.show();
    QTRY_VERIFY(backend.isStarted());
    QTRY_COMPARE(backend.state(), State::Unavailable);
    QCOMPARE(loads.load(), 1);
    // Later paints start nothing more.
    window.update();
    QTest::qWait(50);
    QCOMPARE(loads.load(), 1);
}

void TestDeferredMediaBackend::loadStartsLateWhenNothingPaints()
{
    std::atomic<int> loads{0};
    DeferredMediaBackend backend([&loads] {
        ++loads;
        return DeferredMediaBackend::Loaded{{}, {}, QStringLiteral("nothing to load")};
    });
    backend.startAfterFirstPaint(50);
    QVERIFY(!backend.isStarted());
    QTRY_COMPARE_WITH_TIMEOUT(backend.state(), State::Unavailable, 5000);
    QCOMPARE(loads.load(), 1);
}

void TestDeferredMediaBackend::moduleLoaderErrors_data()
{
    // Candidates by kind: "missing" (no such file), "text" (not a shared object),
    // "library" (a shared object without the entry point).
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("failedOn"); // the kind whose error is reported, or "none"
    QTest::newRow("nothing there") << QStringList{"missing", "missing"} << "none";
    QTest::newRow("not a shared object") << QStringList{"text"} << "text";
    QTest::newRow("no entry point") << QStringList{"library"} << "library";
    QTest::newRow("a missing file is passed over") << QStringList{"missing", "library"} << "library";
    QTest::newRow("the first file found ends the search") << QStringList{"text", "library"} << "text";
}

void TestDeferredMediaBackend::moduleLoaderErrors()
{
    QFETCH(QStringList, kinds);
    QFETCH(QString, failedOn);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A shared object that is surely loadable: the Qt library this test uses.
    Dl_info info{};
    QVERIFY(::dladdr(reinterpret_cast<void *>(&qVersion), &info) && info.dli_fname);
    const QString library = QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
    QVERIFY(QFileInfo(library).isAbsolute());

    QStringList candidates;
    QString expectedPath;
    for (const QString &kind : std::as_const(kinds)) {
        QString path;
        if (kind == QLatin1String("missing")) {
            path = dir.filePath(QStringLiteral("missing%1.so").arg(candidates.size()));
        } else if (kind == QLatin1String("text")) {
            path = dir.filePath(QStringLiteral("text.so"));
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("this is not a shared object\n");
        } else {
            path = library;
        }
        if (kind == failedOn && expectedPath.isEmpty())
            expectedPath = path;
        candidates.append(path);
    }

    const DeferredMediaBackend::Loaded loaded = MediaModule::load(candidates);
    QVERIFY(!loaded.create);
    QVERIFY(!loaded.error.isEmpty());
    if (failedOn == QLatin1String("none")) {
        // Every place looked at is named.
        for (const QString &path : std::as_const(candidates))
            QVERIFY2(loaded.error.contains(path), qPrintable(loaded.error));
        return;
    }
    QVERIFY2(loaded.error.contains(expectedPath), qPrintable(loaded.error));
    QCOMPARE(loaded.origin, expectedPath);
    if (failedOn == QLatin1String("library"))
        QVERIFY2(loaded.error.contains(QLatin1String(MediaModule::kEntryPoint)), qPrintable(loaded.error));
    // Only the file reported was tried.
    for (const QString &path : std::as_const(candidates))
        if (path != expectedPath && QFileInfo::exists(path))
            QVERIFY2(!loaded.error.contains(path), qPrintable(loaded.error));
}

void TestDeferredMediaBackend::moduleIsNeverTakenFromTheWorkingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Files of the module's name where a relative path would find them.
    for (const QString &name : MediaModule::candidates(QStringLiteral("/nonexistent/bin"))) {
        QVERIFY2(QFileInfo(name).isAbsolute(), qPrintable(name));
        QVERIFY2(name.startsWith(QLatin1String("/nonexistent/")), qPrintable(name));
        QFile planted(dir.filePath(QFileInfo(name).fileName()));
        QVERIFY(planted.open(QIODevice::WriteOnly));
    }
    // An empty or relative directory of the binary yields nothing that loads.
    for (const QString &programDirectory : {QString(), QStringLiteral("."), QStringLiteral("bin/..")}) {
        const DeferredMediaBackend::Loaded loaded = MediaModule::load(MediaModule::candidates(programDirectory));
        QVERIFY(!loaded.create);
        QVERIFY2(loaded.origin.isEmpty(), qPrintable(loaded.origin));
        QVERIFY2(loaded.error.startsWith(QLatin1String("there is no media module")), qPrintable(loaded.error));
    }
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_MAIN(TestDeferredMediaBackend)
#include "tst_deferredmediabackend.moc"
