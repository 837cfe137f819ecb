// The playback engines, through their device handles, on small media written in a temporary directory: ends, pictures,
// broken media, pause and rewind, loops, destruction at any moment, several at once.
// Runs without a sound output (as CI and many classrooms do); withASoundServer() runs the
// play cases again in a child process that has a private PulseAudio server.

#include "media/module/linkedmediabackend.h"
#include "media/module/soundoutput.h"
#include "widgets/picturebox.h"
#include "support/mediafixtures.h"
#include "support/mediasoundserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace tuxelan;
using sampledisc::AudioCodec;
using sampledisc::VideoCodec;
namespace fx = mediafixtures;

namespace {

// Names the environment variable that marks the child run. withASoundServer() sets it, and
// initTestCase() asks only whether it is set, so the value does not matter.
constexpr char kSoundChildVariable[] = "TUXELAN_MEDIA_TEST_SOUND";
const QSize kClipSize(64, 48);
// At 10 frames a second, addClip()'s default of 6 frames lasts 600 ms, the same as the 0.6 s tones
// that go with them.
constexpr int kFps = 10;
// An end may be reported up to the output's latency early; any later than this is a fault.
constexpr qint64 kEarlyMs = 200;
constexpr qint64 kLateMs = 600;

using mediafixtures::Clip;

// Linux lists one directory per thread of the process under /proc/self/task, so the number of
// entries is the number of live threads, whichever library started them.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// x and y are fractions from 0 to 1. Scaling by size - 1 keeps 1.0 on the last pixel: in a 64x48
// picture (0.5, 0.95) gives int(31.5), int(44.65), which is pixel (31, 44). The image must not be
// null, which shows() checks first.
QColor colourAt(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x * (image.width() - 1)), int(y * (image.height() - 1)));
}

// The back end every rig's player comes from, made once the test knows its sound server.
LinkedMediaBackend *g_backend = nullptr;

// One player with its box and spies.
struct Rig {
    // Members are destroyed in reverse order: the spies go first, then the player, and the box
    // last. The player holds a pointer to the box, so the box has to stay declared above it.
    PictureBox box;
    std::unique_ptr<MediaPlayer> player = g_backend->createPlayer(QStringLiteral("Test.MMControl1"));
    // The spies need an existing player, so they follow it. Their counts run over the whole life
    // of the rig, which is why a second play is awaited as a count of 2.
    QSignalSpy finished{player.get(), &MediaPlayer::finished};
    QSignalSpy failed{player.get(), &MediaPlayer::failed};

    void open(const Clip &clip) { player->open(clip.type, fx::openFile(clip.path), &box); }
    // Top of the picture is the frame's colour, the bottom band the floor colour.
    bool shows(QColor colour, int tolerance = 50) const
    {
        const QImage &frame = box.videoFrame();
        return !frame.isNull() && frame.size() == kClipSize && fx::near(colourAt(frame, 0.5, 0.3), colour, tolerance)
               && fx::near(colourAt(frame, 0.5, 0.95), fx::kFloorColour, tolerance);
    }
};

} // namespace

// Qt Test runs initTestCase() first, then each slot once per row of its _data() partner. The cases
// share only the back end and the clips made there; each builds its own rig, so they can be run
// singly, as the child process does.
class TestMediaPlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsToTheEndOnce_data();
    void playsToTheEndOnce();
    void decodesPicturesIntoTheBox_data();
    void decodesPicturesIntoTheBox();
    void brokenMediaFailQuickly_data();
    void brokenMediaFailQuickly();
    void truncatedMediaPlayWhatTheyHave_data();
    void truncatedMediaPlayWhatTheyHave();
    void pauseKeepsThePosition_data();
    void pauseKeepsThePosition();
    void rewindShowsTheFirstPicture();
    void playAtTheEndFinishesAtOnce();
    void loopOfRewindAndPlayInTheHandler_data();
    void loopOfRewindAndPlayInTheHandler();
    void closeClearsTheBox();
    void destroyingAtAnyMomentIsSafe_data();
    void destroyingAtAnyMomentIsSafe();
    void fourPlayersAtOnce();
    void withASoundServer();

private:
    // Writes a clip into m_dir and files it in m_clips under its name. An empty optional leaves
    // that track out.
    void addClip(const QString &name, std::optional<VideoCodec> video, std::optional<sampledisc::AudioTrack> audio,
                 int frameCount = 6);
    void addClipColumn();
    QString writeBytes(const QString &name, const QByteArray &bytes);

    // Declared first and so destroyed last: the files stay on disk until the back end is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<LinkedMediaBackend> m_backend;
    // Looking up a name that is not there with value() gives a default Clip, not an error. The
    // "failed" row of destroyingAtAnyMomentIsSafe() uses this; elsewhere a row's name has to match
    // one registered in initTestCase().
    QHash<QString, Clip> m_clips;
    bool m_withSound = false;
};

// A failed check returns from this helper only. initTestCase() carries on with the next clip but
// counts as failed, and Qt Test then runs none of the cases.
void TestMediaPlayback::addClip(const QString &name, std::optional<VideoCodec> video,
                               std::optional<sampledisc::AudioTrack> audio, int frameCount)
{
    QString error;
    const std::optional<Clip> clip = fx::writeClip(m_dir.filePath(name), video, audio, kClipSize, kFps, frameCount, &error);
    QVERIFY2(clip, qPrintable(error));
    m_clips.insert(name, *clip);
}

// Returns an empty path when the file cannot be opened or is written short. The QFile closes on
// return, so the caller gets a path whose bytes have been flushed.
QString TestMediaPlayback::writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestMediaPlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_withSound = qEnvironmentVariableIsSet(kSoundChildVariable);
    m_backend = std::make_unique<LinkedMediaBackend>();
    // Rig's member initialiser calls through this pointer, so it has to be set before the first
    // rig is built, including the warm-up one at the end of this function.
    g_backend = m_backend.get();
    // The output is given up to five seconds to settle, and its state has to match the kind of
    // run: Ready in the child, Unavailable otherwise. A plain run that does find an output stops
    // here, so the two sets of timings are not mixed.
    const SoundOutput::Status output = m_backend->soundOutput().waitUntilSettled(5000);
    if (m_withSound)
        QVERIFY2(output == SoundOutput::Status::Ready, "the sound server is not reachable");
    else
        QCOMPARE(output, SoundOutput::Status::Unavailable);

    addClip(QStringLiteral("u8"), {}, fx::tone(0.6, 11025, AudioCodec::PcmU8));
    addClip(QStringLiteral("s16"), {}, fx::tone(0.6, 22050, AudioCodec::PcmS16));
    addClip(QStringLiteral("ima"), {}, fx::tone(0.6, 22050, AudioCodec::ImaAdpcm));
    addClip(QStringLiteral("msadpcm"), {}, fx::tone(0.6, 22050, AudioCodec::MsAdpcm));
    addClip(QStringLiteral("long"), {}, fx::tone(1.2, 22050));
    addClip(QStringLiteral("cinepak"), VideoCodec::Cinepak, {});
    addClip(QStringLiteral("msvideo1"), VideoCodec::MsVideo1, {});
    addClip(QStringLiteral("mjpeg"), VideoCodec::Mjpeg, {});
    addClip(QStringLiteral("raw"), VideoCodec::Raw, {});
    addClip(QStringLiteral("msvideo1+u8"), VideoCodec::MsVideo1, fx::tone(0.6, 11025, AudioCodec::PcmU8));
    addClip(QStringLiteral("raw+s16"), VideoCodec::Raw, fx::tone(0.6, 22050, AudioCodec::PcmS16));
    // 12 frames at 10 a second make 1200 ms, as long as the "long" tone. The pause and truncation
    // cases need that room to tell a part of the clip from the whole.
    addClip(QStringLiteral("mjpeg long"), VideoCodec::Mjpeg, {}, 12);
    // Sound that ends before the pictures: the clip lasts as long as its pictures.
    addClip(QStringLiteral("raw+short sound"), VideoCodec::Raw, fx::tone(0.3, 22050));

    // This clip comes from a different writer, which does not return a Clip, so its description is
    // filled in by hand. The duration has to agree with the call below: 6 frames at 10 a second
    // are 600 ms.
    Clip rle;
    rle.path = m_dir.filePath(QStringLiteral("msrle.avi"));
    rle.type = MediaType::AviVideo;
    rle.video = true;
    rle.durationMs = 600;
    QString error;
    QVERIFY2(sampledisc::writeMsRleAvi(rle.path, kClipSize, kFps, 6, fx::frames(kClipSize, 6), &error),
             qPrintable(error));
    m_clips.insert(QStringLiteral("msrle"), rle);

    if (m_withSound) {
        // A fresh null sink starts its first stream up to two seconds late (a card does
        // not): play one sound before anything is timed.
        Rig rig;
        rig.open(m_clips.value(QStringLiteral("s16")));
        rig.player->play();
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 5000);
    }
}

void TestMediaPlayback::addClipColumn()
{
    QTest::addColumn<QString>("clip");
}

void TestMediaPlayback::playsToTheEndOnce_data()
{
    addClipColumn();
    for (const char *name : {"u8", "s16", "ima", "msadpcm", "raw", "msvideo1+u8", "raw+s16", "raw+short sound"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Plays a clip from open to end and checks that the end comes once, on time and without a failure,
// with the last picture left in the box.
void TestMediaPlayback::playsToTheEndOnce()
{
    QFETCH(QString, clip);
    const Clip c = m_clips.value(clip);
    Rig rig;
    rig.open(c);
    rig.player->rewind();
    QElapsedTimer clock;
    clock.start();
    rig.player->play();
    // The wait goes a second past the latest allowed end: 2200 ms for a 600 ms clip. An end that
    // is merely late is therefore reported with its time by the next check, not as a bare timeout.
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, int(c.durationMs + kLateMs + 1000));
    const qint64 tookMs = clock.elapsed();
    // For a 600 ms clip this accepts 400 to 1200 ms. "raw+short sound" depends on the lower limit:
    // an end taken from its 300 ms of sound would come too early.
    QVERIFY2(tookMs >= c.durationMs - kEarlyMs && tookMs <= c.durationMs + kLateMs,
             qPrintable(QStringLiteral("finished after %1 ms for %2 ms").arg(tookMs).arg(c.durationMs)));
    QTest::qWait(300); // no second end comes
    QCOMPARE(rig.finished.count(), 1);
    QCOMPARE(rig.failed.count(), 0);
    if (c.video)
        QVERIFY(rig.shows(fx::kLastColour));
}

void TestMediaPlayback::decodesPicturesIntoTheBox_data()
{
    addClipColumn();
    for (const char *name : {"cinepak", "msvideo1", "mjpeg", "raw", "msrle", "msvideo1+u8"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Rewinding a freshly opened player has to bring up the first picture without any play.
void TestMediaPlayback::decodesPicturesIntoTheBox()
{
    QFETCH(QString, clip);
    Rig rig;
    rig.open(m_clips.value(clip));
    rig.player->rewind();
    QTRY_VERIFY(!rig.box.videoFrame().isNull());
    // Checked once, with no retry: the first picture to reach the box must already be the right
    // one.
    QVERIFY2(rig.shows(fx::kFirstColour), "the first picture is not the first frame, upright, in its colours");
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 3000);
    QVERIFY2(rig.shows(fx::kLastColour), "the last picture is not kept after the end");
}

void TestMediaPlayback::brokenMediaFailQuickly_data()
{
    // An empty path makes the test pass a null device to open().
    QTest::addColumn<QString>("path"); // empty: no device at all
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("openFirst");

    const auto avi = int(MediaType::AviVideo);
    const auto wav = int(MediaType::WaveAudio);
    QByteArray garbage(8192, '\0');
    // The fixed seed gives the same garbage in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char &byte : garbage)
        byte = char(random.bounded(256));
    QFile clip(m_clips.value(QStringLiteral("raw+s16")).path);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray aviBytes = clip.readAll();
    QFile wave(m_clips.value(QStringLiteral("s16")).path);
    QVERIFY(wave.open(QIODevice::ReadOnly));
    const QByteArray wavBytes = wave.readAll();

    QTest::newRow("no device") << QString() << wav << true;
    // This file cannot be opened by the test, so openFirst is false and the player is handed a
    // device that is still closed.
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.wav")) << wav << false;
    QTest::newRow("empty file") << writeBytes(QStringLiteral("empty.avi"), {}) << avi << true;
    QTest::newRow("garbage as video") << writeBytes(QStringLiteral("garbage.avi"), garbage) << avi << true;
    QTest::newRow("garbage as sound") << writeBytes(QStringLiteral("garbage.wav"), garbage) << wav << true;
    QTest::newRow("video cut in its header") << writeBytes(QStringLiteral("header.avi"), aviBytes.left(100)) << avi
                                             << true;
    // 44 bytes is the usual length of a plain PCM header: 12 for RIFF, 24 for the format chunk and
    // 8 for the start of the data chunk. The header still announces samples that do not follow.
    QTest::newRow("sound header without samples") << writeBytes(QStringLiteral("nosamples.wav"), wavBytes.left(44))
                                                  << wav << true;
    // The file is intact, but "raw" was made without a sound track, so there is nothing in it to
    // play as sound.
    QTest::newRow("video opened as sound") << m_clips.value(QStringLiteral("raw")).path << wav << true;
}

// Each row has to end in a single failed(), soon but not from within open(), after which the
// player ignores further commands.
void TestMediaPlayback::brokenMediaFailQuickly()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QFETCH(bool, openFirst);
    Rig rig;
    std::unique_ptr<QIODevice> source;
    if (!path.isEmpty()) {
        auto file = std::make_unique<QFile>(path);
        if (openFirst)
            QVERIFY(file->open(QIODevice::ReadOnly));
        source = std::move(file);
    }
    QElapsedTimer clock;
    clock.start();
    rig.player->open(MediaType(type), std::move(source), &rig.box);
    QVERIFY2(clock.elapsed() < 100, "open() held up the event loop");
    // The spy records a signal the moment it is emitted, and no events have run since open(). A
    // count of 0 here shows that the caller is never called back from inside its own call.
    QCOMPARE(rig.failed.count(), 0); // reported later, not from inside open()
    QTRY_COMPARE_WITH_TIMEOUT(rig.failed.count(), 1, 1000);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("failed after %1 ms").arg(clock.elapsed())));

    // Callers may not have seen the failure yet and go on giving commands. None of these may
    // produce an end, a second failure or a picture.
    rig.player->rewind();
    rig.player->play();
    rig.player->pause();
    rig.player->play();
    QTest::qWait(200); // a failed player stays quiet
    QCOMPARE(rig.finished.count(), 0);
    QCOMPARE(rig.failed.count(), 1);
    QVERIFY(rig.box.videoFrame().isNull());
}

void TestMediaPlayback::truncatedMediaPlayWhatTheyHave_data()
{
    addClipColumn();
    // The fraction applies to the media data alone, not to the whole file.
    QTest::addColumn<double>("kept");
    QTest::newRow("sound cut halfway") << QStringLiteral("long") << 0.5;
    QTest::newRow("video with sound cut at two thirds") << QStringLiteral("raw+s16") << 0.66;
    QTest::newRow("compressed video cut at two thirds") << QStringLiteral("mjpeg long") << 0.66;
}

void TestMediaPlayback::truncatedMediaPlayWhatTheyHave()
{
    QFETCH(QString, clip);
    QFETCH(double, kept);
    const Clip whole = m_clips.value(clip);
    QFile file(whole.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Cut within the samples and pictures, whatever the size of the header before them.
    const qsizetype movi = bytes.indexOf("movi");
    // In a WAV file the 8 skips the "data" tag and its four-byte size, so the cut falls among the
    // samples. In an AVI the data runs from "movi" to the index, and cutting before the index
    // removes it too.
    const qsizetype dataStart = movi >= 0 ? movi : bytes.indexOf("data") + 8;
    const qsizetype dataEnd = movi >= 0 ? bytes.lastIndexOf("idx1") : bytes.size();
    // Missing markers are caught here: without "data" the start is -1 + 8 = 7, which is not above
    // 8, and without "idx1" the end is -1.
    QVERIFY(dataStart > 8 && dataEnd > dataStart);
    // The copy keeps the whole clip's type and duration; only the path changes.
    Clip cut = whole;
    cut.path = writeBytes(QStringLiteral("cut-") + QFileInfo(whole.path).fileName(),
                          bytes.left(dataStart + qsizetype((dataEnd - dataStart) * kept)));

    Rig rig;
    rig.open(cut);
    QElapsedTimer clock;
    clock.start();
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, int(whole.durationMs + kLateMs + 1000));
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(rig.failed.count(), 0);
    // It played about what was left, not the length its header claims, nor nothing.
    QVERIFY2(tookMs < whole.durationMs * (kept + 1) / 2 && tookMs > whole.durationMs * kept / 2,
             qPrintable(QStringLiteral("finished after %1 ms of %2 ms").arg(tookMs).arg(whole.durationMs)));
    if (whole.video)
        QVERIFY(!rig.box.videoFrame().isNull());
}

void TestMediaPlayback::pauseKeepsThePosition_data()
{
    addClipColumn();
    QTest::newRow("sound") << QStringLiteral("long");
    QTest::newRow("video") << QStringLiteral("mjpeg long");
}

// Both clips last 1200 ms, so the pause falls at about 400 ms and leaves about 800 ms to play.
void TestMediaPlayback::pauseKeepsThePosition()
{
    QFETCH(QString, clip);
    const Clip c = m_clips.value(clip);
    Rig rig;
    rig.open(c);
    rig.player->play();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(int(c.durationMs / 3)); // a third of the clip played
    rig.player->pause();
    // Read after pause() returns, so the time the call itself takes counts as played.
    const qint64 playedMs = clock.elapsed();
    QTest::qWait(50); // pictures already on their way arrive
    const QImage pausedOn = rig.box.videoFrame();
    // Only 800 ms were left, so a player that had kept running would have finished within this
    // wait.
    QTest::qWait(int(c.durationMs)); // paused for as long as the clip lasts
    QCOMPARE(rig.finished.count(), 0);
    QVERIFY2(rig.box.videoFrame() == pausedOn, "the picture changed while paused");
    if (c.video)
        QVERIFY2(rig.shows(fx::kFirstColour), "the picture is not the one of the position paused at");

    clock.restart();
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, int(c.durationMs + kLateMs + 1000));
    const qint64 restMs = clock.elapsed();
    // It went on from where it was: neither from the start nor at once.
    QVERIFY2(restMs < c.durationMs - playedMs + kLateMs && restMs > c.durationMs - playedMs - kEarlyMs - 150,
             qPrintable(QStringLiteral("paused after %1 ms, the rest took %2 ms of %3 ms")
                            .arg(playedMs).arg(restMs).arg(c.durationMs)));
}

void TestMediaPlayback::rewindShowsTheFirstPicture()
{
    const Clip c = m_clips.value(QStringLiteral("raw+s16"));
    Rig rig;
    rig.open(c);
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 3000);
    QTRY_VERIFY(rig.shows(fx::kLastColour));
    rig.player->rewind();
    QTRY_VERIFY(rig.shows(fx::kFirstColour));
    QTest::qWait(int(c.durationMs)); // rewinding does not play
    QCOMPARE(rig.finished.count(), 1);
    QVERIFY(rig.shows(fx::kFirstColour));

    QElapsedTimer clock;
    clock.start();
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 2, 3000);
    // Without a real return to the start this play would finish at once, as in
    // playAtTheEndFinishesAtOnce(). At least 400 of the 600 ms have to pass.
    QVERIFY2(clock.elapsed() >= c.durationMs - kEarlyMs, "the play after rewinding did not start at the start");
}

// play() does not rewind by itself. At the end of the clip it still has to report a second
// finished(), well before the 600 ms that playing it again would take.
void TestMediaPlayback::playAtTheEndFinishesAtOnce()
{
    Rig rig;
    rig.open(m_clips.value(QStringLiteral("s16")));
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 3000);
    QElapsedTimer clock;
    clock.start();
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 2, 1000);
    QVERIFY(clock.elapsed() < 150);
}

void TestMediaPlayback::loopOfRewindAndPlayInTheHandler_data()
{
    addClipColumn();
    QTest::newRow("sound") << QStringLiteral("s16");
    QTest::newRow("video with sound") << QStringLiteral("raw+s16");
}

// Rewinds and plays from inside the finished() handler, so the player has to accept both calls
// while it is still emitting the signal.
void TestMediaPlayback::loopOfRewindAndPlayInTheHandler()
{
    QFETCH(QString, clip);
    const Clip c = m_clips.value(clip);
    Rig rig;
    rig.open(c);
    constexpr int kRounds = 4;
    QList<qint64> endsMs;
    QElapsedTimer clock;
    QObject::connect(rig.player.get(), &MediaPlayer::finished, rig.player.get(), [&] {
        endsMs.append(clock.elapsed());
        // The play below starts round one and the handler starts three more, so the fourth end is
        // the last.
        if (endsMs.size() < kRounds) {
            rig.player->rewind();
            rig.player->play();
        }
    });
    clock.start();
    rig.player->play();
    QTRY_COMPARE_WITH_TIMEOUT(endsMs.size(), kRounds, int(kRounds * (c.durationMs + kLateMs)));
    QTest::qWait(300); // no round more comes
    QCOMPARE(endsMs.size(), kRounds);
    // Rounds are measured from end to end, starting with the second, so the start-up of the first
    // play stays out of it. That allows tighter limits than elsewhere: 500 to 750 ms for a 600 ms
    // clip.
    for (int i = 1; i < kRounds; ++i) {
        const qint64 roundMs = endsMs[i] - endsMs[i - 1];
        QVERIFY2(roundMs > c.durationMs - 100 && roundMs < c.durationMs + 150,
                 qPrintable(QStringLiteral("round %1 took %2 ms of %3 ms").arg(i).arg(roundMs).arg(c.durationMs)));
    }
}

void TestMediaPlayback::closeClearsTheBox()
{
    const Clip c = m_clips.value(QStringLiteral("raw+s16"));
    Rig rig;
    rig.open(c);
    rig.player->play();
    QTRY_VERIFY(!rig.box.videoFrame().isNull());
    rig.player->close(TailPolicy::Cut);
    // No events are processed between close() and this check, so the box has to be empty when
    // close() returns. The check after the wait below catches pictures that arrive late.
    QVERIFY(rig.box.videoFrame().isNull());
    rig.player->rewind();
    rig.player->play();
    QTest::qWait(int(c.durationMs + 200)); // had it played, it would have ended by now
    QVERIFY(rig.box.videoFrame().isNull());
    QCOMPARE(rig.finished.count(), 0);
    QCOMPARE(rig.failed.count(), 0);
}

void TestMediaPlayback::destroyingAtAnyMomentIsSafe_data()
{
    addClipColumn();
    QTest::addColumn<QString>("moment");
    for (const char *clip : {"raw+s16", "long", "cinepak"}) {
        for (const char *moment : {"opening", "playing", "paused", "ended", "closed", "box gone"})
            QTest::addRow("%s, %s", clip, moment) << QString::fromLatin1(clip) << QString::fromLatin1(moment);
    }
    // "garbage" is not a registered clip; the test fills in path and type itself.
    QTest::newRow("failed") << QStringLiteral("garbage") << QStringLiteral("failed");
}

// Brings a player to the named moment, destroys it, and checks that this is quick and leaves no
// thread behind.
void TestMediaPlayback::destroyingAtAnyMomentIsSafe()
{
    QFETCH(QString, clip);
    QFETCH(QString, moment);
    const int threadsBefore = threadCount();
    {
        Rig rig;
        Clip c = m_clips.value(clip);
        if (moment == QLatin1String("failed")) {
            c.path = writeBytes(QStringLiteral("garbage-destroy.avi"), QByteArray(4096, 'x'));
            c.type = MediaType::AviVideo;
        }
        // A box of its own on the heap, not the rig's, so that the "box gone" row can destroy it
        // before the player.
        auto box = std::make_unique<PictureBox>();
        rig.player->open(c.type, fx::openFile(c.path), box.get());
        // The "opening" row skips this and runs no events after open(), so the player is destroyed
        // at its earliest stage.
        if (moment != QLatin1String("opening")) {
            rig.player->play();
            QTest::qWait(150); // a moment into the play
        }
        if (moment == QLatin1String("paused"))
            rig.player->pause();
        if (moment == QLatin1String("ended"))
            QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 3000);
        if (moment == QLatin1String("closed"))
            rig.player->close(TailPolicy::Cut);
        if (moment == QLatin1String("failed"))
            QTRY_COMPARE(rig.failed.count(), 1);
        if (moment == QLatin1String("box gone")) {
            box.reset();
            QTest::qWait(int(c.durationMs)); // pictures keep coming for a box that is gone
        }
        QElapsedTimer clock;
        clock.start();
        rig.player.reset();
        // Destroying must not wait for the clip to end: "long" still has about a second to go when
        // its play is cut off after 150 ms.
        QVERIFY2(clock.elapsed() < 200, qPrintable(QStringLiteral("destroying took %1 ms").arg(clock.elapsed())));
    }
    QTest::qWait(50); // anything still posted by the worker is delivered to nobody
    // Retried, because a thread may take a moment to leave /proc. Fewer threads than before are
    // fine too, since unrelated ones may end in the meantime.
    QTRY_VERIFY2(threadCount() <= threadsBefore, "a worker thread outlived its player");
}

void TestMediaPlayback::fourPlayersAtOnce()
{
    const QStringList names{QStringLiteral("s16"), QStringLiteral("ima"), QStringLiteral("raw+s16"),
                            QStringLiteral("msvideo1")};
    // Held by pointer because a Rig cannot be moved: the player keeps the address of its box,
    // which has to stay the same while the vector grows.
    std::vector<std::unique_ptr<Rig>> rigs;
    for (const QString &name : names) {
        rigs.push_back(std::make_unique<Rig>());
        rigs.back()->open(m_clips.value(name));
    }
    for (auto &rig : rigs)
        rig->player->play();
    // Waiting in turn loses nothing. The other players go on during each wait and their spies keep
    // the count. rigs[i] belongs to names[i], as both were filled in the same order.
    for (size_t i = 0; i < rigs.size(); ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(rigs[i]->finished.count(), 1, 3000);
        QCOMPARE(rigs[i]->failed.count(), 0);
        if (m_clips.value(names[int(i)]).video)
            QVERIFY(rigs[i]->shows(fx::kLastColour));
    }
    QTest::qWait(200); // no second end comes
    for (auto &rig : rigs)
        QCOMPARE(rig->finished.count(), 1);
}

void TestMediaPlayback::withASoundServer()
{
    // Keeps the child from starting a child of its own should this case be run there.
    if (m_withSound)
        QSKIP("this is the run with a sound server");
    // Declared before the process and so destroyed after it: the server outlives its client on
    // every way out of this function.
    MediaSoundServer server;
    if (!server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PULSE_SERVER is the variable PulseAudio clients read to find their server, so the child
    // connects to the private one and not to the user's.
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    env.insert(QString::fromLatin1(kSoundChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same program with the cases to run. Qt Test runs initTestCase() there as well,
    // so the child makes its own clips and back end. A new play case runs with sound only if it is
    // added to this list.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("playsToTheEndOnce"), QStringLiteral("decodesPicturesIntoTheBox"),
                 QStringLiteral("pauseKeepsThePosition"), QStringLiteral("rewindShowsTheFirstPicture"),
                 QStringLiteral("playAtTheEndFinishesAtOnce"), QStringLiteral("loopOfRewindAndPlayInTheHandler"),
                 QStringLiteral("destroyingAtAnyMomentIsSafe"), QStringLiteral("fourPlayersAtOnce")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    // Printed before the comparisons, because a failing QCOMPARE leaves the function and the
    // child's report would be lost.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qWarning().noquote() << output;
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

// The class is declared in a .cpp file, so the code generated for its Q_OBJECT has to be included
// here, after the declaration.
QTEST_MAIN(TestMediaPlayback)
#include "tst_mediaplayback.moc"
