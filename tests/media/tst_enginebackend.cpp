// The media back end's host: devices driven before and after the engines are loaded
// (by a scripted engine factory, through a loader the test holds back), the outcomes
// of the load, closing and destroying at every moment, and the media module's loader
// on files that are not a usable module.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "core/callinbox.h"
#include "media/mediaengine.h"
#include "media/enginebackend.h"
#include "media/mediamodule.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "support/fakeroot.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <future>
#include <mutex>

using namespace tuxelan;
using State = EngineBackend::State;

namespace {

const QString kDevice = QStringLiteral("Frm.MMControl1");

// What the scripted engines did, by device, as the test's thread reads it.
struct Script {
    struct Device {
        QStringList calls; // "open", "rewind", "play", "pause", "close PlayOut" ...
        bool atStart = true;
        bool playing = false;
        quint64 serial = 0;
        CallInbox *engine = nullptr;      // while it lives
        MediaEngineEvents *events = nullptr;
    };

    mutable std::mutex mutex;
    QHash<QString, Device> devices;
    QStringList failingOpens; // devices whose open fails
    int engines = 0;

    // A copy that shares nothing with the list the engines append to.
    QStringList calls(const QString &device) const
    {
        std::lock_guard lock(mutex);
        QStringList copy;
        if (const auto it = devices.constFind(device); it != devices.cend())
            for (const QString &call : it->calls)
                copy.append(QString(call.constData(), call.size()));
        return copy;
    }
    bool playing(const QString &device) const
    {
        std::lock_guard lock(mutex);
        const auto it = devices.constFind(device);
        return it != devices.cend() && it->playing;
    }
    bool atStart(const QString &device) const
    {
        std::lock_guard lock(mutex);
        const auto it = devices.constFind(device);
        return it == devices.cend() || it->atStart;
    }
    int engineCount() const
    {
        std::lock_guard lock(mutex);
        return engines;
    }
    // Ends the device's play as if the medium had reached its end, on the engine's thread.
    bool finishPlay(const QString &device)
    {
        std::lock_guard lock(mutex);
        Device &d = devices[device];
        if (!d.engine || !d.playing)
            return false;
        d.engine->post([this, device] {
            std::lock_guard lock(mutex);
            Device &d = devices[device];
            if (!d.playing)
                return;
            d.playing = false;
            d.events->finished(d.serial);
        });
        return true;
    }
};

// An engine that plays nothing and notes what it is told, under the script's lock.
class ScriptedEngine : public MediaEngine {
public:
    ScriptedEngine(Script &script, MediaEngineEvents &events)
        : m_script(script), m_events(events),
          m_device(QThread::currentThread()->objectName().mid(int(qstrlen("media:"))))
    {
        std::lock_guard lock(m_script.mutex);
        ++m_script.engines;
        Script::Device &d = m_script.devices[m_device];
        d.engine = &m_inbox;
        d.events = &m_events;
    }
    ~ScriptedEngine() override
    {
        std::lock_guard lock(m_script.mutex);
        m_script.devices[m_device].engine = nullptr;
        m_script.devices[m_device].playing = false;
    }

    void open(MediaType type, std::unique_ptr<QIODevice> source) override
    {
        note(type == MediaType::AviVideo ? QStringLiteral("open AviVideo") : QStringLiteral("open WaveAudio"));
        m_source = std::move(source);
        std::lock_guard lock(m_script.mutex);
        if (m_script.failingOpens.contains(m_device))
            m_events.failed();
        else
            m_events.opened();
    }
    void rewind() override
    {
        note(QStringLiteral("rewind"), [](Script::Device &d) {
            d.atStart = true;
            d.playing = false;
        });
    }
    void play(quint64 serial) override
    {
        note(QStringLiteral("play"), [serial](Script::Device &d) {
            d.atStart = false;
            d.playing = true;
            d.serial = serial;
        });
    }
    void pause() override
    {
        note(QStringLiteral("pause"), [](Script::Device &d) { d.playing = false; });
    }
    void close(TailPolicy tail) override
    {
        note(tail == TailPolicy::PlayOut ? QStringLiteral("close PlayOut") : QStringLiteral("close Cut"),
             [](Script::Device &d) { d.playing = false; });
        m_source.reset();
    }

private:
    void note(const QString &call, const std::function<void(Script::Device &)> &change = {})
    {
        std::lock_guard lock(m_script.mutex);
        Script::Device &d = m_script.devices[m_device];
        d.calls.append(call);
        if (change)
            change(d);
    }

    Script &m_script;
    MediaEngineEvents &m_events;
    QString m_device;
    std::unique_ptr<QIODevice> m_source;
    // On the engine's thread: where the test's calls to it arrive.
    CallInbox m_inbox;
};

class ScriptedEngines : public MediaEngineFactory {
public:
    explicit ScriptedEngines(Script &script) : m_script(script) {}
    std::unique_ptr<MediaEngine> createEngine(MediaEngineEvents &events,
                                              std::shared_ptr<const std::atomic_bool>) override
    {
        return std::make_unique<ScriptedEngine>(m_script, events);
    }

private:
    Script &m_script;
};

enum class Outcome {
    Loads,        // the engines are scripted ones
    Fails,        // the loader reports an error
    MakesNothing, // the loader succeeds but makes no engines
};

// A host whose loader waits until the test lets it return.
struct Fixture {
    Script script;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool gateOpen = false;
    std::atomic<bool> loaderReturned{false};
    std::atomic<int> creates{0};
    std::unique_ptr<EngineBackend> host;

    explicit Fixture(Outcome outcome = Outcome::Loads)
    {
        host = std::make_unique<EngineBackend>([this, outcome] {
            opened.wait();
            EngineBackend::Loaded loaded;
            loaded.origin = QStringLiteral("the test");
            if (outcome == Outcome::Fails)
                loaded.error = QStringLiteral("the test's loader fails");
            else
                loaded.create = [this, outcome]() -> std::unique_ptr<MediaEngineFactory> {
                    ++creates;
                    if (outcome == Outcome::MakesNothing)
                        return nullptr;
                    return std::make_unique<ScriptedEngines>(script);
                };
            loaderReturned = true;
            return loaded;
        });
        host->start();
    }
    ~Fixture()
    {
        openGate();
        host.reset();
    }
    void openGate()
    {
        if (!gateOpen)
            gate.set_value();
        gateOpen = true;
    }
    bool finishLoad()
    {
        openGate();
        return QTest::qWaitFor([this] { return host->state() != State::Loading; }, 5000);
    }
};

// A medium whose end the test can see from its own thread, wherever it is freed.
class WatchedBuffer : public QBuffer {
public:
    explicit WatchedBuffer(std::shared_ptr<std::atomic_bool> freed) : m_freed(std::move(freed)) {}
    ~WatchedBuffer() override { *m_freed = true; }

private:
    std::shared_ptr<std::atomic_bool> m_freed;
};

std::unique_ptr<QIODevice> source(std::shared_ptr<std::atomic_bool> freed = {})
{
    auto buffer = std::make_unique<WatchedBuffer>(freed ? freed : std::make_shared<std::atomic_bool>());
    buffer->setData(QByteArray("RIFF....AVI LIST"));
    buffer->open(QIODevice::ReadOnly);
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

class TestEngineBackend : public QObject {
    Q_OBJECT
private slots:
    void commandsBeforeTheLoadAreCarriedOutInOrder_data();
    void commandsBeforeTheLoadAreCarriedOutInOrder();
    void commandsAfterTheLoadGoStraightThrough();
    void eventsOfTheEngineComeThrough_data();
    void eventsOfTheEngineComeThrough();
    void anEndOvertakenByALaterCommandIsNotReported();
    void aDeviceDrivenWhileLoading();
    void theDeviceDecidesTheTail_data();
    void theDeviceDecidesTheTail();
    void closedBeforeTheLoad_data();
    void closedBeforeTheLoad();
    void hostGoneWhileWorkersWait();
    void failedLoadFailsEveryMedium_data();
    void failedLoadFailsEveryMedium();
    void aDeviceAfterAFailedLoad();
    void closedWorkersAreJoined();
    void loadStartsAfterTheFirstPaint();
    void loadStartsLateWhenNothingPaints();

    void moduleLoaderErrors_data();
    void moduleLoaderErrors();
    void moduleIsNeverTakenFromTheWorkingDirectory();
};

void TestEngineBackend::commandsBeforeTheLoadAreCarriedOutInOrder_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<QStringList>("carriedOut");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("atStart");
    using L = QList<Call>;
    using S = QStringList;
    QTest::newRow("open only") << L{} << S{"open AviVideo"} << false << true;
    QTest::newRow("rewind, play") << L{Call::Rewind, Call::Play} << S{"open AviVideo", "rewind", "play"} << true
                                  << false;
    QTest::newRow("play, pause") << L{Call::Play, Call::Pause} << S{"open AviVideo", "play", "pause"} << false
                                 << false;
    QTest::newRow("play, rewind") << L{Call::Play, Call::Rewind} << S{"open AviVideo", "play", "rewind"} << false
                                  << true;
    QTest::newRow("rewind, play, pause, play")
        << L{Call::Rewind, Call::Play, Call::Pause, Call::Play}
        << S{"open AviVideo", "rewind", "play", "pause", "play"} << true << false;
}

void TestEngineBackend::commandsBeforeTheLoadAreCarriedOutInOrder()
{
    QFETCH(QList<Call>, calls);
    QFETCH(QStringList, carriedOut);
    QFETCH(bool, playing);
    QFETCH(bool, atStart);
    Fixture f;
    PictureBox box;
    std::unique_ptr<MediaPlayer> player = f.host->createPlayer(kDevice);
    player->open(MediaType::AviVideo, source(), &box);
    for (Call call : std::as_const(calls))
        make(*player, call);
    QTest::qWait(20); // nothing reaches an engine while the module loads
    QCOMPARE(f.script.engineCount(), 0);
    QVERIFY(f.script.calls(kDevice).isEmpty());

    QVERIFY(f.finishLoad());
    QCOMPARE(f.host->state(), State::Ready);
    QTRY_COMPARE(f.script.calls(kDevice), carriedOut);
    QCOMPARE(f.script.engineCount(), 1);
    QCOMPARE(f.script.playing(kDevice), playing);
    QCOMPARE(f.script.atStart(kDevice), atStart);
}

void TestEngineBackend::commandsAfterTheLoadGoStraightThrough()
{
    Fixture f;
    QVERIFY(f.finishLoad());
    std::unique_ptr<MediaPlayer> player = f.host->createPlayer(kDevice);
    player->open(MediaType::WaveAudio, source(), nullptr);
    player->play();
    QTRY_VERIFY(f.script.playing(kDevice));
    player->pause();
    QTRY_VERIFY(!f.script.playing(kDevice));
    player->close(TailPolicy::Cut);
    QTRY_COMPARE(f.script.calls(kDevice), (QStringList{"open WaveAudio", "play", "pause", "close Cut"}));
    // Nothing reaches an engine after its close.
    player->play();
    QTest::qWait(20);
    QCOMPARE(f.script.calls(kDevice).size(), 4);
}

void TestEngineBackend::eventsOfTheEngineComeThrough_data()
{
    QTest::addColumn<bool>("brokenMedium");
    QTest::newRow("finished") << false;
    QTest::newRow("failed") << true;
}

void TestEngineBackend::eventsOfTheEngineComeThrough()
{
    QFETCH(bool, brokenMedium);
    Fixture f;
    if (brokenMedium)
        f.script.failingOpens.append(kDevice);
    std::unique_ptr<MediaPlayer> player = f.host->createPlayer(kDevice);
    QSignalSpy finished(player.get(), &MediaPlayer::finished);
    QSignalSpy failed(player.get(), &MediaPlayer::failed);
    player->open(MediaType::WaveAudio, source(), nullptr);
    player->play();
    QVERIFY(f.finishLoad());
    if (brokenMedium) {
        QTRY_COMPARE(failed.count(), 1);
        // A failed medium's engine is closed at once, with nothing of its sound to keep.
        QTRY_COMPARE(f.script.calls(kDevice).last(), QStringLiteral("close Cut"));
        QCOMPARE(f.script.calls(kDevice).first(), QStringLiteral("open WaveAudio"));
    } else {
        QTRY_VERIFY(f.script.playing(kDevice));
        QVERIFY(f.script.finishPlay(kDevice));
        QTRY_COMPARE(finished.count(), 1);
    }
    QTest::qWait(20); // no second end or failure comes
    QCOMPARE(finished.count(), brokenMedium ? 0 : 1);
    QCOMPARE(failed.count(), brokenMedium ? 1 : 0);
}

void TestEngineBackend::anEndOvertakenByALaterCommandIsNotReported()
{
    Fixture f;
    QVERIFY(f.finishLoad());
    std::unique_ptr<MediaPlayer> player = f.host->createPlayer(kDevice);
    QSignalSpy finished(player.get(), &MediaPlayer::finished);
    player->open(MediaType::WaveAudio, source(), nullptr);
    player->play();
    QTRY_VERIFY(f.script.playing(kDevice));
    // The end is on its way when the screen rewinds: it belongs to a play that is over.
    QVERIFY(f.script.finishPlay(kDevice));
    player->rewind();
    QTRY_COMPARE(f.script.calls(kDevice).last(), QStringLiteral("rewind"));
    QTest::qWait(20); // the end of the old play is not reported
    QCOMPARE(finished.count(), 0);
    player->play();
    QTRY_VERIFY(f.script.playing(kDevice));
    QVERIFY(f.script.finishPlay(kDevice));
    QTRY_COMPARE(finished.count(), 1);
}

void TestEngineBackend::aDeviceDrivenWhileLoading()
{
    // A screen's device opens and plays its clip before the engines are there, as the
    // splash screen does; the play then runs and reports its end as usual.
    Fixture f;
    DriveMap drives;
    auto disc = std::make_shared<tuxelan::testing::FakeRoot>();
    disc->add(QStringLiteral("temp\\star.avi"));
    drives.map(QLatin1Char('d'), disc);
    FileServices files(drives);
    PictureBox box;
    MMControl device(kDevice, *f.host, files);
    QSignalSpy done(&device, &MMControl::done);
    device.playFile(MediaType::AviVideo, QStringLiteral("d:\\temp\\star.avi"), &box, MMControl::Loop::Once);
    QCOMPARE(device.mode(), MMControl::Mode::Playing);

    QVERIFY(f.finishLoad());
    QTRY_VERIFY(f.script.playing(kDevice));
    QCOMPARE(f.script.calls(kDevice), (QStringList{"open AviVideo", "rewind", "play"}));
    QVERIFY(f.script.finishPlay(kDevice));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<qint16>(), qint16(MMControl::Successful));
    QCOMPARE(device.mode(), MMControl::Mode::Stopped);
}

void TestEngineBackend::theDeviceDecidesTheTail_data()
{
    // How a device is let go, and what its engine is told about the end of the sound.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("close");
    QTest::newRow("closed to play out") << "close, play out" << "close PlayOut";
    QTest::newRow("closed to cut") << "close, cut" << "close Cut";
    QTest::newRow("the close command") << "command" << "close Cut";
    QTest::newRow("another file opened") << "reopen" << "close Cut";
    QTest::newRow("the screen unloaded") << "unload" << "close Cut";
    QTest::newRow("the medium failed") << "fail" << "close Cut";
}

void TestEngineBackend::theDeviceDecidesTheTail()
{
    QFETCH(QString, how);
    QFETCH(QString, close);
    Fixture f;
    QVERIFY(f.finishLoad());
    if (how == QLatin1String("fail"))
        f.script.failingOpens.append(kDevice);
    DriveMap drives;
    auto disc = std::make_shared<tuxelan::testing::FakeRoot>();
    disc->add(QStringLiteral("temp\\a.wav"));
    disc->add(QStringLiteral("temp\\b.wav"));
    drives.map(QLatin1Char('d'), disc);
    FileServices files(drives);
    auto device = std::make_unique<MMControl>(kDevice, *f.host, files);
    device->setMedium(MediaType::WaveAudio, QStringLiteral("d:\\temp\\a.wav"));
    device->open();
    device->play();
    if (how != QLatin1String("fail"))
        QTRY_VERIFY(f.script.playing(kDevice));
    if (how == QLatin1String("close, play out")) {
        device->close(TailPolicy::PlayOut);
    } else if (how == QLatin1String("close, cut")) {
        device->close(TailPolicy::Cut);
    } else if (how == QLatin1String("command")) {
        device->command(QStringLiteral("close"));
    } else if (how == QLatin1String("reopen")) {
        device->setFileName(QStringLiteral("d:\\temp\\b.wav"));
        device->open();
    } else if (how == QLatin1String("unload")) {
        device.reset();
    }
    QTRY_VERIFY(f.script.calls(kDevice).contains(close));
    QVERIFY(!f.script.calls(kDevice).contains(close == QLatin1String("close Cut") ? QStringLiteral("close PlayOut")
                                                                                 : QStringLiteral("close Cut")));
}

void TestEngineBackend::closedBeforeTheLoad_data()
{
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("destroyed") << false;
    QTest::newRow("closed, destroyed after the load") << true;
}

void TestEngineBackend::closedBeforeTheLoad()
{
    QFETCH(bool, closedFirst);
    Fixture f;
    PictureBox box;
    QImage earlier(8, 8, QImage::Format_RGB32);
    earlier.fill(Qt::red);
    box.setVideoFrame(earlier); // left by an earlier clip
    auto freed = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<MediaPlayer> player = f.host->createPlayer(kDevice);
    QSignalSpy failed(player.get(), &MediaPlayer::failed);
    player->open(MediaType::AviVideo, source(freed), &box);
    player->play();
    if (closedFirst) {
        player->close(TailPolicy::PlayOut);
        QVERIFY(box.videoFrame().isNull());
        player->play();
    } else {
        player.reset();
    }
    // The worker stops waiting for the engines and lets the medium go.
    QTRY_VERIFY(*freed);
    QTRY_COMPARE(f.host->runningWorkers(), 0);
    QVERIFY(f.finishLoad());
    QCOMPARE(f.host->state(), State::Ready);
    // No engine was made for a device that is gone or closed.
    QTest::qWait(20);
    QCOMPARE(f.script.engineCount(), 0);
    if (player)
        QCOMPARE(failed.count(), 0);
}

void TestEngineBackend::hostGoneWhileWorkersWait()
{
    auto f = std::make_unique<Fixture>();
    auto freed = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<MediaPlayer> player = f->host->createPlayer(kDevice);
    QSignalSpy failed(player.get(), &MediaPlayer::failed);
    player->open(MediaType::WaveAudio, source(freed), nullptr);
    player->play();
    // The host goes with a worker still waiting for a load that is held back: it stops
    // the worker, joins it, and only then lets the loader return.
    std::thread release([&f] {
        QThread::msleep(50);
        f->openGate();
    });
    f->host.reset();
    release.join();
    QVERIFY(*freed);
    // The handle outlives its host and does nothing more.
    player->play();
    player->close(TailPolicy::Cut);
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 0);
    QCOMPARE(f->script.engineCount(), 0);
}

void TestEngineBackend::failedLoadFailsEveryMedium_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("the loader fails") << Outcome::Fails;
    QTest::newRow("no engines are made") << Outcome::MakesNothing;
}

void TestEngineBackend::failedLoadFailsEveryMedium()
{
    QFETCH(Outcome, outcome);
    Fixture f(outcome);
    // Opened before the load ends; made before it and opened after; made after it.
    std::unique_ptr<MediaPlayer> opened = f.host->createPlayer(QStringLiteral("A"));
    std::unique_ptr<MediaPlayer> idle = f.host->createPlayer(QStringLiteral("B"));
    QSignalSpy openedFailed(opened.get(), &MediaPlayer::failed);
    QSignalSpy idleFailed(idle.get(), &MediaPlayer::failed);
    auto firstFreed = std::make_shared<std::atomic_bool>(false);
    opened->open(MediaType::AviVideo, source(firstFreed), nullptr);
    opened->play();

    QVERIFY(f.finishLoad());
    QCOMPARE(f.host->state(), State::Unavailable);
    QVERIFY(!f.host->engines());
    QTRY_COMPARE(openedFailed.count(), 1);
    QTRY_VERIFY(*firstFreed);

    auto secondFreed = std::make_shared<std::atomic_bool>(false);
    idle->open(MediaType::WaveAudio, source(secondFreed), nullptr);
    QCOMPARE(idleFailed.count(), 0); // posted, as a failure always is
    QTRY_COMPARE(idleFailed.count(), 1);
    QTRY_VERIFY(*secondFreed);

    std::unique_ptr<MediaPlayer> late = f.host->createPlayer(QStringLiteral("C"));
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
    QCOMPARE(f.creates.load(), outcome == Outcome::MakesNothing ? 1 : 0);
    QTRY_COMPARE(f.host->runningWorkers(), 0);
}

void TestEngineBackend::aDeviceAfterAFailedLoad()
{
    // Without engines the screens go on with empty boxes: a device that was playing
    // closes without reporting, as on a medium that cannot be played.
    Fixture f(Outcome::Fails);
    DriveMap drives;
    auto disc = std::make_shared<tuxelan::testing::FakeRoot>();
    disc->add(QStringLiteral("temp\\star.avi"));
    drives.map(QLatin1Char('d'), disc);
    FileServices files(drives);
    MMControl device(kDevice, *f.host, files);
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
    QTest::qWait(20); // no done notice comes
    QCOMPARE(done.count(), 0);
}

void TestEngineBackend::closedWorkersAreJoined()
{
    // Devices opened and closed over and over, as screens come and go, leave no thread.
    Fixture f;
    QVERIFY(f.finishLoad());
    std::vector<std::unique_ptr<MediaPlayer>> players;
    for (int i = 0; i < 12; ++i) {
        players.push_back(f.host->createPlayer(QStringLiteral("Frm%1.MMControl1").arg(i)));
        players.back()->open(MediaType::WaveAudio, source(), nullptr);
        players.back()->play();
    }
    QTRY_COMPARE(f.script.engineCount(), 12);
    QCOMPARE(f.host->runningWorkers(), 12);
    for (size_t i = 0; i < players.size(); i += 2)
        players[i]->close(TailPolicy::Cut);
    players.erase(players.begin() + 1); // destroyed without a close
    QTRY_COMPARE(f.host->runningWorkers(), 5);
}

void TestEngineBackend::loadStartsAfterTheFirstPaint()
{
    std::atomic<int> loads{0};
    EngineBackend host([&loads] {
        ++loads;
        return EngineBackend::Loaded{{}, {}, QStringLiteral("nothing to load")};
    });
    host.startAfterFirstPaint(60000);
    QTest::qWait(100); // before the first paint nothing starts
    QVERIFY(!host.isStarted());
    QCOMPARE(loads.load(), 0);

    QWidget window;
    window.resize(64, 48);
    window.show();
    QTRY_VERIFY(host.isStarted());
    QTRY_COMPARE(host.state(), State::Unavailable);
    QCOMPARE(loads.load(), 1);
    // Later paints start nothing more.
    window.update();
    QTest::qWait(50);
    QCOMPARE(loads.load(), 1);
}

void TestEngineBackend::loadStartsLateWhenNothingPaints()
{
    std::atomic<int> loads{0};
    EngineBackend host([&loads] {
        ++loads;
        return EngineBackend::Loaded{{}, {}, QStringLiteral("nothing to load")};
    });
    host.startAfterFirstPaint(50);
    QVERIFY(!host.isStarted());
    QTRY_COMPARE_WITH_TIMEOUT(host.state(), State::Unavailable, 5000);
    QCOMPARE(loads.load(), 1);
}

void TestEngineBackend::moduleLoaderErrors_data()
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

void TestEngineBackend::moduleLoaderErrors()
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

    const EngineBackend::Loaded loaded = MediaModule::load(candidates);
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

void TestEngineBackend::moduleIsNeverTakenFromTheWorkingDirectory()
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
        const EngineBackend::Loaded loaded = MediaModule::load(MediaModule::candidates(programDirectory));
        QVERIFY(!loaded.create);
        QVERIFY2(loaded.origin.isEmpty(), qPrintable(loaded.origin));
        QVERIFY2(loaded.error.startsWith(QLatin1String("there is no media module")), qPrintable(loaded.error));
    }
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_MAIN(TestEngineBackend)
#include "tst_enginebackend.moc"
