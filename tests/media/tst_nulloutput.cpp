// The sound output without a sound server: the mixer, and the null output that consumes
// the mix in real time, with the position every play's clock is made from. The runs here
// have no server (PULSE_SERVER names none); tst_soundoutput has the same output on one.

#include "media/mediaplayer.h"
#include "media/module/linkedmediabackend.h"
#include "media/module/soundmixer.h"
#include "media/module/soundoutput.h"
#include "support/mediafixtures.h"
#include "widgets/picturebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace tuxelan;
namespace fx = mediafixtures;

namespace {

const AudioOutput::Format kFormat = AudioOutput::format();

QByteArray level(qint16 value, qint64 frames)
{
    QByteArray bytes(qsizetype(frames * kFormat.bytesPerFrame()), Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(bytes.data());
    for (qint64 i = 0; i < frames * kFormat.channels; ++i)
        samples[i] = value;
    return bytes;
}

qint64 ms(qint64 milliseconds)
{
    return kFormat.sampleRate * milliseconds / 1000;
}

// Qt's warnings while a test runs.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

class TestNullOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mixesTwoVoices_data();
    void mixesTwoVoices();
    void thePositionFollowsTheClock();
    void aPlayEndsOnTime_data();
    void aPlayEndsOnTime();
    void anAbsurdlySlowClipSetsNoBadTimer();

private:
    QTemporaryDir m_dir;
};

void TestNullOutput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(qEnvironmentVariable("PULSE_SERVER").contains(QLatin1String("nonexistent")),
             "these runs are meant to have no sound server");
}

void TestNullOutput::mixesTwoVoices_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("mixed");
    QTest::newRow("summed") << 3000 << -1000 << 2000;
    QTest::newRow("held at the top") << 30000 << 20000 << 32767;
    QTest::newRow("held at the bottom") << -30000 << -20000 << -32768;
}

void TestNullOutput::mixesTwoVoices()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, mixed);
    SoundMixer mixer;
    const AudioOutput::VoiceId a = mixer.open({});
    const AudioOutput::VoiceId b = mixer.open({});
    mixer.feed(a, level(qint16(first), 100));
    mixer.feed(b, level(qint16(second), 60));
    mixer.setRunning(a, true);
    mixer.setRunning(b, true);
    std::vector<qint16> out(size_t(150 * kFormat.channels), 1);
    mixer.render(out.data(), 150);
    // Both, then the first alone once the second ran dry, then silence.
    for (qint64 frame = 0; frame < 150; ++frame) {
        const int expected = frame < 60 ? mixed : frame < 100 ? first : 0;
        for (int channel = 0; channel < kFormat.channels; ++channel)
            QCOMPARE(int(out[size_t(frame * kFormat.channels + channel)]), expected);
    }
    // Nothing is heard before the output says so; stopped voices are out of the mix.
    QCOMPARE(mixer.position(a).handed, 150);
    QCOMPARE(mixer.position(a).heard, 0);
    QCOMPARE(mixer.position(b).queued, 0);
    mixer.noteHeard(120, 0);
    QCOMPARE(mixer.position(b).heard, 120);
    mixer.setRunning(a, false);
    mixer.feed(a, level(qint16(first), 10));
    mixer.render(out.data(), 10);
    QCOMPARE(int(out[0]), 0);
    QCOMPARE(mixer.position(a).handed, 150);
}

void TestNullOutput::thePositionFollowsTheClock()
{
    SoundOutput output;
    QCOMPARE(output.waitUntilSettled(3000), SoundOutput::Status::Unavailable);
    int notices = 0;
    std::atomic_int noticeCount{0};
    const AudioOutput::VoiceId v = output.open([&noticeCount] { ++noticeCount; });
    output.feed(v, level(1000, ms(600)));
    output.setMoreToCome(v, true);
    output.setLowWater(v, ms(200));
    QElapsedTimer clock;
    output.setRunning(v, true);
    clock.start();
    QTest::qWait(300);
    for (int i = 0; i < 100; ++i) {
        const qint64 elapsed = ms(clock.elapsed());
        const VoicePosition p = output.position(v);
        // Heard as it is consumed, by the clock, never ahead of it and behind it by no
        // more than a turn of the output that a loaded machine delayed.
        QVERIFY2(p.heard <= elapsed + ms(2) && p.heard >= elapsed - ms(40),
                 qPrintable(QStringLiteral("heard %1 at %2").arg(p.heard).arg(elapsed)));
        QCOMPARE(p.heard, p.handed);
        QCOMPARE(p.handed + p.queued, ms(600));
        QCOMPARE(p.stalled, 0);
    }
    QVERIFY(!output.onServer());
    // Under the low-water mark: one notice until rearmed.
    QTRY_COMPARE_WITH_TIMEOUT(noticeCount.load(), 1, 1000);
    notices = noticeCount.load();
    QTest::qWait(50);
    QCOMPARE(noticeCount.load(), notices);
    // Past its end while more is to come: silence, counted as a stall, by the clock too.
    QTRY_VERIFY_WITH_TIMEOUT(output.position(v).queued == 0, 1000);
    QTest::qWait(200);
    const VoicePosition dry = output.position(v);
    QVERIFY2(dry.stalled > ms(150) && dry.stalled < ms(300), qPrintable(QString::number(dry.stalled)));
    output.setRunning(v, false);
    const VoicePosition stopped = output.position(v);
    QTest::qWait(100);
    QCOMPARE(output.position(v).handed, stopped.handed);
    QCOMPARE(output.position(v).heard, stopped.handed);
    output.close(v, false);
    QCOMPARE(output.position(v).handed, 0); // a closed voice has no position
}

void TestNullOutput::aPlayEndsOnTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("video");
    QTest::newRow("a sound") << 0.6 << false;
    QTest::newRow("a longer sound") << 1.5 << false;
    QTest::newRow("a clip with sound") << 1.0 << true;
}

void TestNullOutput::aPlayEndsOnTime()
{
    QFETCH(double, seconds);
    QFETCH(bool, video);
    QString error;
    const std::optional<fx::Clip> clip =
        fx::writeClip(m_dir.filePath(QStringLiteral("end%1%2").arg(seconds).arg(video)),
                      video ? std::optional(sampledisc::VideoCodec::Raw) : std::nullopt, fx::tone(seconds),
                      QSize(64, 48), 10, int(seconds * 10), &error);
    QVERIFY2(clip, qPrintable(error));
    LinkedMediaBackend backend;
    PictureBox box;
    std::unique_ptr<MediaPlayer> player = backend.createPlayer(QStringLiteral("Test.MMControl1"));
    QSignalSpy finished(player.get(), &MediaPlayer::finished);
    player->open(clip->type, fx::openFile(clip->path), &box);
    QTest::qWait(200); // opened on its worker meanwhile
    // Two plays in a row: the first of a fresh output and one that follows.
    for (int play = 0; play < 2; ++play) {
        player->rewind();
        QElapsedTimer clock;
        clock.start();
        player->play();
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == play + 1; }, int(clip->durationMs + 2000)));
        const qint64 tookMs = clock.elapsed();
        // The null output has no buffer to allow for: the end comes when it is consumed,
        // at the latest; at the earliest, the turn of the output before: 8 ms, and as
        // much again when a loaded machine woke the output late and its next take is
        // reckoned from that longer turn.
        QVERIFY2(
            tookMs >= clip->durationMs - 20 && tookMs <= clip->durationMs + 20,
            qPrintable(QStringLiteral("play %1 ended after %2 ms of %3").arg(play).arg(tookMs).arg(clip->durationMs)));
    }
}

void TestNullOutput::anAbsurdlySlowClipSetsNoBadTimer()
{
    // A clip whose header puts its frames 2^31 seconds apart: the second picture is due
    // further ahead than a timer can count in milliseconds.
    QString error;
    const std::optional<fx::Clip> clip = fx::writeClip(m_dir.filePath(QStringLiteral("slow")),
                                                       sampledisc::VideoCodec::Raw, std::nullopt, QSize(64, 48), 1, 3,
                                                       &error);
    QVERIFY2(clip, qPrintable(error));
    QFile file(clip->path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The video stream's header: "strh", its size, "vids", the handler, flags, priority
    // and language, initial frames, then the scale and the rate (seconds a frame = scale / rate).
    const qsizetype header = bytes.indexOf("strh");
    QVERIFY(header > 0 && bytes.mid(header + 8, 4) == "vids");
    const quint32 scale = 0x7fffffff;
    const quint32 rate = 1;
    std::memcpy(bytes.data() + header + 28, &scale, 4);
    std::memcpy(bytes.data() + header + 32, &rate, 4);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(keepWarnings);
    {
        LinkedMediaBackend backend;
        PictureBox box;
        std::unique_ptr<MediaPlayer> player = backend.createPlayer(QStringLiteral("Test.MMControl1"));
        QSignalSpy failed(player.get(), &MediaPlayer::failed);
        player->open(MediaType::AviVideo, fx::openFile(clip->path), &box);
        player->play();
        QTest::qWait(300);
        player->pause();
        player->play();
        QTest::qWait(100);
        QCOMPARE(failed.count(), 0);
        QTRY_VERIFY(!box.videoFrame().isNull()); // it did play: the first picture is up
        player->close(TailPolicy::Cut);
    }
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(g_warnings.filter(QStringLiteral("Timers")).isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestNullOutput)
#include "tst_nulloutput.moc"
