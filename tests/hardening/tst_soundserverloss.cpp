// Sound that survives the sound server: a private PulseAudio server (null sink, monitor
// recorded) is killed in the middle of what plays and started again at the same address.
// The program's output carries every voice on without a server and back onto it.

#include "hardening/realcourse.h"
#include "media/module/linkedmediabackend.h"
#include "media/module/soundoutput.h"
#include "support/mediafixtures.h"
#include "support/mediasoundserver.h"
#include "widgets/picturebox.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;
using namespace tuxelan::hardening;
namespace fx = mediafixtures;

namespace {

constexpr int kRate = 22050;

qsizetype loudSamples(const QList<qint16> &samples, qsizetype from = 0, int threshold = 1000)
{
    qsizetype loud = 0;
    for (qsizetype i = from; i < samples.size(); ++i)
        loud += std::abs(samples[i]) > threshold ? 1 : 0;
    return loud;
}

// Waits until `recording` holds `heard` loud samples from `from` on, for `withinMs` at most.
bool heardWithin(MonitorRecording &recording, qsizetype heard, int withinMs, qsizetype from = 0)
{
    return QTest::qWaitFor([&] { return loudSamples(recording.take(), from) >= heard; }, withinMs);
}

// What a recording of a new server's sink needs before its first samples come: that
// delay is the recorder's, and the times below are counted from when it records.
} // namespace

class TestSoundServerLoss : public QObject {
    Q_OBJECT
private slots:
    void theMenuMusicComesBack();
    void aNarrationPlaysOnAcrossTheLoss();
};

void TestSoundServerLoss::theMenuMusicComesBack()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc is not built");
    MediaSoundServer server;
    if (!server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    ServerAddress address(server.address());
    Course course;
    course.startMainMenu();
    QPointer<MMControl> music = deviceOf(course.mainMenu, QStringLiteral("MMControl1"));
    QVERIFY(music);
    QTRY_COMPARE_WITH_TIMEOUT(music->mode(), MMControl::Mode::Playing, 2000);
    {
        MonitorRecording recording;
        QVERIFY2(recording.start(server.address(), kRate, 1), "parec does not record the null sink");
        QVERIFY2(heardWithin(recording, kRate / 5, 3000), "the music was not heard at first");
    }

    server.kill();
    QTest::qWait(1500);
    QCOMPARE(music->mode(), MMControl::Mode::Playing);
    QVERIFY(server.start());
    QElapsedTimer back;
    back.start();
    MonitorRecording recording;
    QVERIFY2(recording.start(server.address(), kRate, 1), "parec does not record the null sink");
    const qint64 recordingMs = back.elapsed();
    QVERIFY2(heardWithin(recording, kRate / 5, 2000),
             qPrintable(QStringLiteral("the music was not heard within 2 s of recording the server back (from %1 ms)")
                            .arg(recordingMs)));
    qInfo("heard again %lld ms after the server was back (recording from %lld ms)", back.elapsed(), recordingMs);
}

void TestSoundServerLoss::aNarrationPlaysOnAcrossTheLoss()
{
    MediaSoundServer server;
    if (!server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    ServerAddress address(server.address());
    QTemporaryDir dir;
    QString error;
    const std::optional<fx::Clip> narration = fx::writeClip(dir.filePath(QStringLiteral("narration")), std::nullopt,
                                                            fx::tone(6.0), {}, 0, 0, &error);
    QVERIFY2(narration, qPrintable(error));
    LinkedMediaBackend backend;
    QCOMPARE(backend.soundOutput().waitUntilSettled(3000), SoundOutput::Status::Ready);
    PictureBox box;
    std::unique_ptr<MediaPlayer> player = backend.createPlayer(QStringLiteral("Test.MMControl1"));
    QSignalSpy finished(player.get(), &MediaPlayer::finished);
    player->open(narration->type, fx::openFile(narration->path), &box);
    QElapsedTimer played;
    {
        MonitorRecording recording;
        QVERIFY2(recording.start(server.address(), kRate, 1), "parec does not record the null sink");
        played.start();
        player->play();
        QVERIFY2(heardWithin(recording, kRate / 5, 1000), "the narration was not heard before the loss");
    }
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!backend.soundOutput().onServer(), 500);
    QTest::qWait(500);
    QCOMPARE(finished.count(), 0);
    QVERIFY(server.start());
    QElapsedTimer back;
    back.start();
    // The output is back on the server well within a second; what is left of the
    // narration is heard there.
    QTRY_VERIFY_WITH_TIMEOUT(backend.soundOutput().onServer(), 1000);
    MonitorRecording recording;
    QElapsedTimer recorderStart;
    recorderStart.start();
    QVERIFY2(recording.start(server.address(), kRate, 1), "parec does not record the null sink");
    // A new private server starts the first streams made on it late, the recorder's and
    // ours alike (a sound card does not): the clock follows what is heard, so the
    // narration ends that much later.
    const qint64 startDelayMs = recorderStart.elapsed();
    const qint64 recordingAtMs = played.elapsed();
    QVERIFY2(recordingAtMs < narration->durationMs - 1000, "the recorder came too late to hear the rest");
    QVERIFY2(heardWithin(recording, kRate / 2, 1000), "the rest of the narration was not heard");
    // It ends when it would have without the loss, less the server's latency (a loop
    // joins on), give or take the turns of the output across the two hand-overs.
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, int(narration->durationMs)));
    const qint64 tookMs = played.elapsed();
    QVERIFY2(tookMs >= narration->durationMs - 200 && tookMs <= narration->durationMs + 150 + startDelayMs,
             qPrintable(QStringLiteral("ended after %1 ms of %2, the server's start %3 ms")
                            .arg(tookMs)
                            .arg(narration->durationMs)
                            .arg(startDelayMs)));
    qInfo("ended after %lld ms of %lld; the new server started streams after %lld ms", tookMs,
          narration->durationMs, startDelayMs);
}

QTEST_MAIN(TestSoundServerLoss)
#include "tst_soundserverloss.moc"
