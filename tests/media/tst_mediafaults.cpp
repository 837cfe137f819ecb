// The media back end against the faults it must survive, with a real sound server (a
// private PulseAudio with a null sink, recorded from its monitor) where one is needed:
// the server killed in the middle of a play and back later at the same address, a
// server that accepts connections and never answers, a device closed in every state,
// a read that takes seconds, and the program ended while two clips and two sounds play
// (in a child process, so that the sanitizer build checks what it leaves behind).

#include "core/drivemap.h"
#include "widgets/appwindow.h"
#include "disc/directoryroot.h"
#include "media/mmcontrol.h"
#include "media/module/linkedmediabackend.h"
#include "media/module/soundoutput.h"
#include "widgets/picturebox.h"
#include "widgets/screen.h"
#include "widgets/screencontext.h"
#include "shell/coursegraph.h"
#include "support/mediafixtures.h"
#include "support/mediasoundserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace tuxelan;
using sampledisc::VideoCodec;
namespace fx = mediafixtures;

namespace {

constexpr char kChildVariable[] = "TUXELAN_MEDIA_FAULTS_CHILD";
constexpr char kChildDirVariable[] = "TUXELAN_MEDIA_FAULTS_DIR";
const QSize kClipSize(64, 48);
constexpr int kFps = 10;
// An end may be reported up to the output's latency early; any later than this is a fault.
constexpr qint64 kEarlyMs = 200;
constexpr qint64 kLateMs = 600;
// What a screen may wait for a call or a close: a moment, not a read or a connection.
constexpr qint64 kMomentMs = 50;

using mediafixtures::Clip;

// A unix socket that takes connections (the kernel's backlog) and never says a word:
// a sound server that hangs.
class WedgedServer {
public:
    WedgedServer()
    {
        m_path = m_dir.filePath(QStringLiteral("native"));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_path);
        std::memcpy(address.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), 100)));
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                      && ::listen(m_fd, 64) == 0;
    }
    ~WedgedServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listening() const { return m_listening; }
    QString address() const { return QStringLiteral("unix:") + m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    bool m_listening = false;
};

// A medium on a drive that takes `stallMs` to return one read (a drive spinning up):
// the first read at or past `stallAt`.
class SlowDevice : public QIODevice {
public:
    SlowDevice(QByteArray bytes, qint64 stallAt, int stallMs, std::shared_ptr<std::atomic_int> state)
        : m_bytes(std::move(bytes)), m_stallAt(stallAt), m_stallMs(stallMs), m_state(std::move(state))
    {
        open(QIODevice::ReadOnly);
    }
    ~SlowDevice() override { *m_state = kFreed; }

    // What m_state says: the read has not stalled yet, is stalled, has returned; the device is gone.
    static constexpr int kBefore = 0, kStalled = 1, kReturned = 2, kFreed = 3;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (*m_state == kBefore && pos() + maxSize > m_stallAt) {
            *m_state = kStalled;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_stallMs));
            *m_state = kReturned;
        }
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - pos());
        if (n <= 0)
            return n == 0 ? 0 : -1;
        std::memcpy(data, m_bytes.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_stallAt;
    int m_stallMs;
    std::shared_ptr<std::atomic_int> m_state;
};

// One player with its box and spies.
struct Rig {
    explicit Rig(MediaBackend &backend) : player(backend.createPlayer(QStringLiteral("Test.MMControl1"))) {}
    PictureBox box;
    std::unique_ptr<MediaPlayer> player;
    QSignalSpy finished{player.get(), &MediaPlayer::finished};
    QSignalSpy failed{player.get(), &MediaPlayer::failed};

    void open(const Clip &clip) { player->open(clip.type, fx::openFile(clip.path), &box); }
};

// Samples louder than the tone's soft start and end.
qsizetype loudSamples(const QList<qint16> &samples, qsizetype from = 0)
{
    qsizetype loud = 0;
    for (qsizetype i = from; i < samples.size(); ++i)
        loud += std::abs(samples[i]) > 3000 ? 1 : 0;
    return loud;
}

// How long the sound heard from `from` on lasted: first to last loud sample.
qsizetype heardSpan(const QList<qint16> &samples, qsizetype from)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = from; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 3000) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The longest the user-interface thread went without turning its event loop.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                m_longestMs = std::max(m_longestMs, m_clock.restart());
            else
                m_clock.start();
        });
        m_timer.start();
    }
    qint64 longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestMs = 0;
};

} // namespace

Q_DECLARE_METATYPE(tuxelan::TailPolicy)

class TestMediaFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void serverKilledInTheMiddleOfAPlay();
    void aServerThatNeverAnswers();
    void closedInEveryState_data();
    void closedInEveryState();
    void closedDuringASlowRead_data();
    void closedDuringASlowRead();
    void endedWhileTwoClipsAndTwoSoundsPlay_data();
    void endedWhileTwoClipsAndTwoSoundsPlay();
    void startsQuietlyWithAnySoundServer_data();
    void startsQuietlyWithAnySoundServer();

private:
    void addClip(const QString &name, std::optional<VideoCodec> video, std::optional<sampledisc::AudioTrack> audio,
                 int frameCount = 10);
    // Plays `clip` to its end; the time it took, or -1 when no end came.
    qint64 playToTheEnd(MediaBackend &backend, const Clip &clip);

    QTemporaryDir m_dir;
    QHash<QString, Clip> m_clips;
};

void TestMediaFaults::addClip(const QString &name, std::optional<VideoCodec> video,
                              std::optional<sampledisc::AudioTrack> audio, int frameCount)
{
    QString error;
    const std::optional<Clip> clip = fx::writeClip(m_dir.filePath(name), video, audio, kClipSize, kFps, frameCount, &error);
    QVERIFY2(clip, qPrintable(error));
    m_clips.insert(name, *clip);
}

void TestMediaFaults::initTestCase()
{
    QVERIFY(m_dir.isValid());
    addClip(QStringLiteral("tone"), {}, fx::tone(1.2));
    addClip(QStringLiteral("short tone"), {}, fx::tone(0.6));
    addClip(QStringLiteral("long tone"), {}, fx::tone(3.0));
    addClip(QStringLiteral("clip"), VideoCodec::Raw, fx::tone(1.0), 10);
    addClip(QStringLiteral("silent clip"), VideoCodec::Raw, {}, 10);
}

qint64 TestMediaFaults::playToTheEnd(MediaBackend &backend, const Clip &clip)
{
    Rig rig(backend);
    rig.open(clip);
    QElapsedTimer clock;
    clock.start();
    rig.player->play();
    if (!QTest::qWaitFor([&] { return rig.finished.count() > 0; }, int(clip.durationMs + kLateMs + 2000)))
        return -1;
    return clock.elapsed();
}

void TestMediaFaults::serverKilledInTheMiddleOfAPlay()
{
    MediaSoundServer server;
    if (!server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    ServerAddress address(server.address());
    LinkedMediaBackend backend;
    QCOMPARE(backend.soundOutput().waitUntilSettled(3000), SoundOutput::Status::Ready);
    const Clip tone = m_clips.value(QStringLiteral("tone"));
    const Clip shortTone = m_clips.value(QStringLiteral("short tone"));
    // A fresh null sink starts its first stream late: one sound before anything is timed.
    QVERIFY(playToTheEnd(backend, shortTone) >= 0);

    {
        MonitorRecording recording;
        QVERIFY2(recording.start(server.address(), 22050, 1), "parec does not record the null sink");
        Rig rig(backend);
        rig.open(tone);
        QElapsedTimer clock;
        clock.start();
        rig.player->play();
        QTest::qWait(400); // into the middle of the tone
        QVERIFY2(loudSamples(recording.take()) > 22050 / 10, "the sound was not heard before the server went");
        server.kill();
        // The play goes on by the clock, silently, and ends on time.
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, int(tone.durationMs + kLateMs + 1000));
        QVERIFY2(clock.elapsed() >= tone.durationMs - kEarlyMs && clock.elapsed() <= tone.durationMs + kLateMs,
                 qPrintable(QStringLiteral("finished after %1 ms").arg(clock.elapsed())));
        QCOMPARE(rig.failed.count(), 0);
    }
    QCOMPARE(backend.soundOutput().status(), SoundOutput::Status::Unavailable);

    // With no server, later sounds play silently and end on time.
    const qint64 silentMs = playToTheEnd(backend, shortTone);
    QVERIFY2(silentMs >= shortTone.durationMs - kEarlyMs && silentMs <= shortTone.durationMs + kLateMs,
             qPrintable(QStringLiteral("finished after %1 ms").arg(silentMs)));

    // A server back at the same address: the sounds after it are heard again.
    QVERIFY(server.start());
    MonitorRecording recording;
    QVERIFY2(recording.start(server.address(), 22050, 1), "parec does not record the null sink");
    QDeadlineTimer deadline(8000);
    qsizetype heard = 0;
    while (heard < 22050 / 4 && !deadline.hasExpired()) {
        const qsizetype from = recording.take().size();
        QVERIFY(playToTheEnd(backend, shortTone) >= 0);
        QTest::qWait(200); // the monitor's latency
        heard = loudSamples(recording.take(), from);
    }
    QVERIFY2(heard >= 22050 / 4, "no sound was heard once the server was back");
    QCOMPARE(backend.soundOutput().status(), SoundOutput::Status::Ready);
}

void TestMediaFaults::aServerThatNeverAnswers()
{
    WedgedServer wedged;
    QVERIFY(wedged.listening());
    ServerAddress address(wedged.address());
    LoopWatch loop;
    QElapsedTimer clock;
    clock.start();
    LinkedMediaBackend backend;
    QVERIFY2(clock.elapsed() < kMomentMs, qPrintable(QStringLiteral("making the back end took %1 ms").arg(clock.elapsed())));
    QCOMPARE(backend.soundOutput().status(), SoundOutput::Status::Connecting);

    // A clip and a sound at once, while the connection hangs: the clip is not held up at
    // all, the sound only briefly, and both end on time.
    const Clip clip = m_clips.value(QStringLiteral("silent clip"));
    const Clip tone = m_clips.value(QStringLiteral("tone"));
    Rig video(backend);
    Rig sound(backend);
    clock.restart();
    video.open(clip);
    sound.open(tone);
    video.player->play();
    sound.player->play();
    QVERIFY(clock.elapsed() < kMomentMs);
    QTRY_COMPARE_WITH_TIMEOUT(video.finished.count(), 1, int(clip.durationMs + kLateMs));
    const qint64 videoMs = clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(sound.finished.count(), 1, int(tone.durationMs + kLateMs));
    const qint64 soundMs = clock.elapsed();
    QVERIFY2(videoMs >= clip.durationMs - kEarlyMs && videoMs <= clip.durationMs + 150,
             qPrintable(QStringLiteral("the clip ended after %1 ms").arg(videoMs)));
    QVERIFY2(soundMs >= tone.durationMs - kEarlyMs && soundMs <= tone.durationMs + 400,
             qPrintable(QStringLiteral("the sound ended after %1 ms").arg(soundMs)));

    // The connection is given up; the sounds after it play silently, on time.
    QTRY_COMPARE_WITH_TIMEOUT(backend.soundOutput().status(), SoundOutput::Status::Unavailable, 5000);
    const qint64 laterMs = playToTheEnd(backend, m_clips.value(QStringLiteral("short tone")));
    QVERIFY2(laterMs >= 600 - kEarlyMs && laterMs <= 600 + 400,
             qPrintable(QStringLiteral("a later sound ended after %1 ms").arg(laterMs)));
    QVERIFY2(loop.longestMs() < 100,
             qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(loop.longestMs())));
}

void TestMediaFaults::closedInEveryState_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<TailPolicy>("tail");
    for (const char *clip : {"short tone", "clip"}) {
        for (const char *moment : {"opening", "opened", "playing", "paused", "ended", "in the tail"}) {
            QTest::addRow("%s, %s, play out", clip, moment) << clip << moment << TailPolicy::PlayOut;
            QTest::addRow("%s, %s, cut", clip, moment) << clip << moment << TailPolicy::Cut;
        }
    }
    QTest::newRow("failed, play out") << "garbage" << "failed" << TailPolicy::PlayOut;
}

void TestMediaFaults::closedInEveryState()
{
    QFETCH(QString, clip);
    QFETCH(QString, moment);
    QFETCH(TailPolicy, tail);
    MediaSoundServer server;
    if (!server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    ServerAddress address(server.address());
    LinkedMediaBackend backend;
    QCOMPARE(backend.soundOutput().waitUntilSettled(3000), SoundOutput::Status::Ready);
    QVERIFY(playToTheEnd(backend, m_clips.value(QStringLiteral("short tone"))) >= 0); // wakes the sink
    MonitorRecording recording;
    QVERIFY2(recording.start(server.address(), 22050, 1), "parec does not record the null sink");

    Clip c = m_clips.value(clip);
    if (moment == QLatin1String("failed")) {
        c.path = m_dir.filePath(QStringLiteral("garbage.avi"));
        QFile garbage(c.path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        c.type = MediaType::AviVideo;
    }
    Rig rig(backend);
    const qsizetype from = recording.take().size();
    qint64 closeMs = -1;
    if (moment == QLatin1String("in the tail")) {
        // Closed from the handler of the end, as a screen that goes on to the next thing
        // does: the end is reported a little before it is heard.
        QObject::connect(rig.player.get(), &MediaPlayer::finished, rig.player.get(), [&] {
            QElapsedTimer clock;
            clock.start();
            rig.player->close(tail);
            closeMs = clock.elapsed();
        });
    }
    rig.open(c);
    QElapsedTimer played;
    if (moment != QLatin1String("opening") && moment != QLatin1String("failed")) {
        if (moment == QLatin1String("opened"))
            rig.player->rewind();
        else
            rig.player->play();
        played.start();
        QTest::qWait(150); // a moment into the play
    }
    if (moment == QLatin1String("paused"))
        rig.player->pause();
    if (moment == QLatin1String("ended")) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 3000);
        QTest::qWait(300); // the last of the sound has been heard
    }
    if (moment == QLatin1String("in the tail"))
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 3000);
    if (moment == QLatin1String("failed"))
        QTRY_COMPARE(rig.failed.count(), 1);

    if (closeMs < 0) {
        QElapsedTimer clock;
        clock.start();
        rig.player->close(tail);
        closeMs = clock.elapsed();
    }
    QVERIFY2(closeMs < kMomentMs, qPrintable(QStringLiteral("close took %1 ms").arg(closeMs)));
    QVERIFY(rig.box.videoFrame().isNull());
    const int finishedAtClose = int(rig.finished.count());
    QTRY_COMPARE_WITH_TIMEOUT(backend.runningWorkers(), 0, 1000);
    QTest::qWait(300); // nothing more comes after the close
    QCOMPARE(rig.finished.count(), finishedAtClose);
    QCOMPARE(rig.failed.count(), moment == QLatin1String("failed") ? 1 : 0);
    QVERIFY(rig.box.videoFrame().isNull());

    if (c.type == MediaType::WaveAudio) {
        const QList<qint16> samples = recording.take();
        if (moment == QLatin1String("in the tail") && tail == TailPolicy::PlayOut) {
            // All of it was heard: at least as many loud samples as the tone has
            // (resampling to the mix's rate and back adds a few, about two in a hundred;
            // a cut end loses a request of the output, about as many).
            const sampledisc::AudioTrack track = fx::tone(double(c.durationMs) / 1000);
            const qsizetype own = std::count_if(track.samples.begin(), track.samples.end(),
                                                [](qint16 sample) { return std::abs(sample) > 3000; });
            const qsizetype heard = loudSamples(samples, from);
            QVERIFY2(heard >= own, qPrintable(QStringLiteral("%1 of %2 loud samples heard").arg(heard).arg(own)));
        }
        if (moment == QLatin1String("playing")) {
            // Cut off where it was, whatever the tail: a tail is the end of a sound, not its rest.
            const qsizetype heard = heardSpan(samples, from);
            QVERIFY2(heard < 22050 * c.durationMs / 2000,
                     qPrintable(QStringLiteral("%1 samples heard after the close").arg(heard)));
        }
    }
}

void TestMediaFaults::closedDuringASlowRead_data()
{
    QTest::addColumn<bool>("destroyBackend");
    QTest::newRow("closed, joined once the read returns") << false;
    QTest::newRow("the back end destroyed during the read") << true;
}

void TestMediaFaults::closedDuringASlowRead()
{
    QFETCH(bool, destroyBackend);
    constexpr int kStallMs = 1500;
    auto backend = std::make_unique<LinkedMediaBackend>();
    const Clip slowClip = m_clips.value(QStringLiteral("long tone"));
    QFile file(slowClip.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto readState = std::make_shared<std::atomic_int>(SlowDevice::kBefore);

    PictureBox slowBox;
    std::unique_ptr<MediaPlayer> slow = backend->createPlayer(QStringLiteral("Slow.MMControl1"));
    slow->open(MediaType::WaveAudio, std::make_unique<SlowDevice>(bytes, bytes.size() * 2 / 5, kStallMs, readState),
               &slowBox);
    slow->play();
    QTRY_COMPARE_WITH_TIMEOUT(readState->load(), SlowDevice::kStalled, 3000);

    // Another device starts while the first one's worker waits on its drive.
    Rig other(*backend);
    other.open(m_clips.value(QStringLiteral("clip")));
    QElapsedTimer otherClock;
    otherClock.start();
    other.player->play();

    QElapsedTimer clock;
    clock.start();
    slow->close(TailPolicy::PlayOut);
    slow.reset();
    QVERIFY2(clock.elapsed() < kMomentMs, qPrintable(QStringLiteral("close took %1 ms").arg(clock.elapsed())));
    QCOMPARE(readState->load(), SlowDevice::kStalled);

    if (destroyBackend) {
        other.player.reset();
        clock.restart();
        backend.reset();
        // It waited for the read, and no longer.
        QCOMPARE(readState->load(), SlowDevice::kFreed);
        QVERIFY2(clock.elapsed() < kStallMs + 500, qPrintable(QStringLiteral("destroying took %1 ms").arg(clock.elapsed())));
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(other.finished.count(), 1, 1000 + int(kLateMs));
    QVERIFY2(otherClock.elapsed() <= 1000 + kLateMs,
             qPrintable(QStringLiteral("the other device ended after %1 ms").arg(otherClock.elapsed())));
    QVERIFY(!other.box.videoFrame().isNull());
    other.player->close(TailPolicy::Cut);
    // The slow worker is still in its read; it ends when the read returns, and is joined.
    if (readState->load() == SlowDevice::kStalled)
        QVERIFY(backend->runningWorkers() >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(readState->load(), SlowDevice::kFreed, kStallMs + 1000);
    QTRY_COMPARE_WITH_TIMEOUT(backend->runningWorkers(), 0, 1000);
}

namespace {

// Two clips with sound and two sounds, playing from the moment the screen is up; the
// button ends the program the way the course's exit button does (the screen unloads,
// the window is emptied, the event loop ends).
class FourDevices : public Screen {
public:
    explicit FourDevices(ScreenContext &context) : Screen(context, QStringLiteral("FrmFour")) {}
    void load() override
    {
        PictureBox *stage = createStage(false);
        int index = 0;
        for (const char *name : {"clip.avi", "clip.avi", "tone.wav", "short tone.wav"}) {
            MMControl *device = createDevice(QStringLiteral("MMControl%1").arg(++index));
            const QString file = QString::fromLatin1(name);
            device->setDeviceType(file.endsWith(QLatin1String(".avi")) ? QStringLiteral("AviVideo")
                                                                        : QStringLiteral("WaveAudio"));
            device->setFileName(QStringLiteral("d:\\") + file);
            if (file.endsWith(QLatin1String(".avi")))
                device->setDisplay(createBox(QRect(index * 70, 0, kClipSize.width(), kClipSize.height())));
            m_devices.push_back(device);
        }
        m_exit = new QPushButton(QStringLiteral("Exit"), stage);
        connect(m_exit, &QPushButton::clicked, this, [this] { unload(); });
    }
    void activate() override
    {
        for (MMControl *device : m_devices) {
            // Each plays in a loop, so that all four are playing whenever the program ends.
            connect(device, &MMControl::done, device, [device](qint16 code) {
                if (code == MMControl::Successful) {
                    device->command(QStringLiteral("Prev"));
                    device->command(QStringLiteral("Play"));
                }
            });
            for (const char *command : {"Open", "Prev", "Play"})
                device->command(QLatin1String(command));
        }
    }
    QPushButton *exitButton() const { return m_exit; }

private:
    std::vector<MMControl *> m_devices;
    QPushButton *m_exit = nullptr;
};

// The child: the program's objects, built as the program builds them, ended as `how` says.
int runChild(int argc, char **argv, const QString &how, const QString &mediaDir)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(mediaDir));
    auto course = std::make_unique<CourseGraph>(std::move(drives), std::make_unique<LinkedMediaBackend>());
    QObject::connect(&course->window(), &AppWindow::emptied, app.get(), [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    course->window().resize(400, 300);
    course->window().show();
    auto screen = std::make_unique<FourDevices>(course->context());
    FourDevices *four = screen.get();
    course->window().push(std::move(screen), {});
    QTimer::singleShot(700, app.get(), [&] {
        if (how == QLatin1String("exit button")) {
            four->exitButton()->click();
        } else if (how == QLatin1String("window destroyed")) {
            // The window and its screens go with everything playing, then the back end.
            course.reset();
            QCoreApplication::exit(0);
        } else {
            // The event loop ends with everything still playing, as on a signal.
            QCoreApplication::exit(0);
        }
    });
    QTimer::singleShot(10000, app.get(), [] { QCoreApplication::exit(3); });
    const int status = QCoreApplication::exec();
    if (status != 0)
        return status;
    course.reset();
    app.reset();
    std::printf("ended: %s\n", qPrintable(how));
    std::fflush(stdout);
    return 0;
}

} // namespace

void TestMediaFaults::endedWhileTwoClipsAndTwoSoundsPlay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("by its exit button") << "exit button";
    QTest::newRow("by destroying the window") << "window destroyed";
    QTest::newRow("by ending the application") << "application quit";
}

void TestMediaFaults::endedWhileTwoClipsAndTwoSoundsPlay()
{
    QFETCH(QString, how);
    MediaSoundServer server;
    if (!server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    env.insert(QString::fromLatin1(kChildVariable), how);
    env.insert(QString::fromLatin1(kChildDirVariable), m_dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(30000), "the program did not end");
    const QByteArray output = child.readAll();
    // Under the sanitizers, anything left behind or touched after it went fails the run.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("ended: " + how.toLatin1()), output.constData());
}

void TestMediaFaults::startsQuietlyWithAnySoundServer_data()
{
    QTest::addColumn<QString>("server"); // "working", "absent", "wedged"
    QTest::newRow("a working sound server") << "working";
    QTest::newRow("no sound server") << "absent";
    QTest::newRow("a sound server that never answers") << "wedged";
}

void TestMediaFaults::startsQuietlyWithAnySoundServer()
{
    QFETCH(QString, server);
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!QFileInfo::exists(disc + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    MediaSoundServer working;
    WedgedServer wedged;
    QString address = QStringLiteral("unix:/nonexistent");
    if (server == QLatin1String("working")) {
        if (!working.start())
            QSKIP("pulseaudio is not installed or does not start here");
        address = working.address();
    } else if (server == QLatin1String("wedged")) {
        QVERIFY(wedged.listening());
        address = wedged.address();
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // Only the media back end's own line is asked for: the first screen is up, the
    // module loaded and its engines made, without waiting for any sound server.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.media.module.debug=true"));
    QProcess program;
    program.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), disc});
    QVERIFY(program.waitForStarted(5000));
    QByteArray errors;
    while (!errors.contains("the media back end is ready") && clock.elapsed() < 10000
           && program.state() == QProcess::Running) {
        QTest::qWait(50);
        errors += program.readAllStandardError();
    }
    const qint64 readyMs = clock.elapsed();
    // Long enough for a first connection attempt to have settled or timed out.
    QTest::qWait(3500);
    errors += program.readAllStandardError();
    program.kill();
    program.waitForFinished(5000);
    QVERIFY2(errors.contains("the media back end is ready"), errors.constData());
    QVERIFY2(readyMs < 3000, qPrintable(QStringLiteral("ready after %1 ms").arg(readyMs)));
    // Nothing from the sound server's client library, Qt's media classes or our media code.
    for (const QByteArray &line : errors.split('\n')) {
        if (line.isEmpty() || line.contains("tuxelan.media.module: the media back end is ready")
            || line.startsWith("tuxelan.program:"))
            continue;
        QVERIFY2(!line.contains("ulse") && !line.contains("udio") && !line.contains("media")
                     && !line.contains("sound"),
                 line.constData());
    }
}

int main(int argc, char **argv)
{
    const QString how = qEnvironmentVariable(kChildVariable);
    if (!how.isEmpty())
        return runChild(argc, argv, how, qEnvironmentVariable(kChildDirVariable));
    QApplication app(argc, argv);
    TestMediaFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediafaults.moc"
