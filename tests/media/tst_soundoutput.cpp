// The one sound output that every playing sound is mixed into, heard through a private
// PulseAudio server with a null sink whose monitor is recorded. Skipped where pulseaudio
// is not installed. (tst_nulloutput has the same output without a server.)

#include "media/module/soundoutput.h"
#include "support/mediasoundserver.h"

#include <QTest>

#include <atomic>
#include <memory>

using namespace tuxelan;

namespace {

const AudioOutput::Format kFormat = AudioOutput::format();

// Constant samples on every channel.
QByteArray level(qint16 value, int ms)
{
    const qint64 frames = qint64(kFormat.sampleRate) * ms / 1000;
    QByteArray bytes(qsizetype(frames * kFormat.bytesPerFrame()), Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(bytes.data());
    for (qint64 i = 0; i < frames * kFormat.channels; ++i)
        samples[i] = value;
    return bytes;
}

// The longest run of samples equal to `value`.
qsizetype longestRun(const QList<qint16> &samples, qint16 value)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qint16 sample : samples) {
        run = sample == value ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

qsizetype count(const QList<qint16> &samples, qint16 value)
{
    return std::count(samples.begin(), samples.end(), value);
}

} // namespace

class TestSoundOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mixesTheVoicesSampleBySample_data();
    void mixesTheVoicesSampleBySample();
    void countersFollowWhatIsHeard();
    void aReleasedVoicePlaysOutWhatItHasQueued();
    void aStoppedVoiceIsSilent();

private:
    AudioOutput::VoiceId voice(std::atomic_int *notices = nullptr)
    {
        return m_output->open([notices] {
            if (notices)
                ++*notices;
        });
    }
    bool record(MonitorRecording &recording)
    {
        return recording.start(m_server.address(), kFormat.sampleRate, kFormat.channels);
    }
    int ms(int milliseconds) const { return m_rate * milliseconds / 1000; }

    MediaSoundServer m_server;
    std::unique_ptr<SoundOutput> m_output;
    int m_rate = 0;
};

void TestSoundOutput::initTestCase()
{
    if (!m_server.start())
        QSKIP("pulseaudio is not installed or does not start here");
    // The output connects to the server named here.
    qputenv("PULSE_SERVER", m_server.address().toLocal8Bit());
    m_output = std::make_unique<SoundOutput>();
    QVERIFY2(m_output->waitUntilSettled(5000) == SoundOutput::Status::Ready, "the sound server is not reachable");
    QVERIFY(kFormat.channels >= 1 && kFormat.channels <= 2);
    m_rate = kFormat.sampleRate;
    QVERIFY(m_rate >= 8000);
}

void TestSoundOutput::mixesTheVoicesSampleBySample_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("heard");
    QTest::newRow("summed") << 3000 << -1000 << 2000;
    QTest::newRow("held at the top") << 30000 << 20000 << 32767;
    QTest::newRow("held at the bottom") << -30000 << -20000 << -32768;
}

void TestSoundOutput::mixesTheVoicesSampleBySample()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, heard);
    MonitorRecording recording;
    QVERIFY2(record(recording), "parec does not record the null sink");
    const AudioOutput::VoiceId a = voice();
    const AudioOutput::VoiceId b = voice();
    m_output->feed(a, level(qint16(first), 600));
    m_output->feed(b, level(qint16(second), 600));
    m_output->setRunning(a, true);
    m_output->setRunning(b, true);
    QTest::qWait(900); // the two voices' 600 ms, and the output's latency
    QVERIFY(m_output->onServer());
    m_output->close(a, false);
    m_output->close(b, false);
    const QList<qint16> samples = recording.take();
    // The two start within one request of the output of each other: most of the sound is
    // both of them at once, and each alone is heard for no longer than that request.
    QVERIFY2(longestRun(samples, qint16(heard)) > ms(450),
             qPrintable(QStringLiteral("%1 samples of the mix heard in a row").arg(longestRun(samples, qint16(heard)))));
    QVERIFY(count(samples, qint16(first)) < ms(120));
    QVERIFY(count(samples, qint16(second)) < ms(120));
}

void TestSoundOutput::countersFollowWhatIsHeard()
{
    std::atomic_int notices{0};
    const AudioOutput::VoiceId v = voice(&notices);
    m_output->feed(v, level(1000, 1000));
    m_output->setLowWater(v, ms(300));
    m_output->setMoreToCome(v, true);
    QCOMPARE(m_output->position(v).queued, qint64(ms(1000)));
    m_output->setRunning(v, true);
    QTest::qWait(500); // half of the 1000 ms queued is asked for by then
    const VoicePosition at = m_output->position(v);
    QVERIFY2(at.handed > ms(350) && at.handed < ms(750), qPrintable(QString::number(at.handed)));
    // What the output holds is ahead of what has been heard, by about its buffer.
    QVERIFY2(at.heard > 0 && at.heard <= at.handed && at.handed - at.heard < ms(200),
             qPrintable(QStringLiteral("handed %1, heard %2").arg(at.handed).arg(at.heard)));
    // One snapshot: whatever the output took meanwhile, nothing is lost or counted twice.
    for (int i = 0; i < 200; ++i) {
        const VoicePosition p = m_output->position(v);
        QCOMPARE(p.queued + p.handed, qint64(ms(1000)));
        QVERIFY(p.heard <= p.handed);
    }
    QCOMPARE(notices.load(), 0);

    // Under the low-water mark the owner hears of it once, and again only when it asks.
    QTRY_COMPARE_WITH_TIMEOUT(notices.load(), 1, 1000);
    QTest::qWait(100); // no second notice comes unasked
    QCOMPARE(notices.load(), 1);
    m_output->rearm(v);
    QTRY_COMPARE_WITH_TIMEOUT(notices.load(), 2, 500);

    // Past the end of its samples it gives silence, counted as a stall while more is to
    // come; stopped, the rest of what it gave is heard and the counters stand still.
    QTRY_VERIFY_WITH_TIMEOUT(m_output->position(v).queued == 0, 1000);
    QTRY_VERIFY(m_output->position(v).stalled > ms(50));
    m_output->setRunning(v, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_output->position(v).heard == m_output->position(v).handed, 500);
    const VoicePosition stopped = m_output->position(v);
    QTest::qWait(200); // stopped: nothing more is handed or stalled
    QCOMPARE(m_output->position(v).handed, stopped.handed);
    QCOMPARE(m_output->position(v).stalled, stopped.stalled);
    m_output->close(v, false);
}

void TestSoundOutput::aReleasedVoicePlaysOutWhatItHasQueued()
{
    MonitorRecording recording;
    QVERIFY2(record(recording), "parec does not record the null sink");
    const AudioOutput::VoiceId v = voice();
    m_output->feed(v, level(5000, 400));
    m_output->setRunning(v, true);
    m_output->close(v, true);
    // However long the first stream takes to start on a loaded machine.
    QList<qint16> heard;
    // The verdict is the check after it, on what was heard by then.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            heard = recording.take();
            return longestRun(heard, 5000) > ms(350);
        },
        3000));
    QVERIFY2(longestRun(heard, 5000) > ms(350), "the end of a released sound was cut");
}

void TestSoundOutput::aStoppedVoiceIsSilent()
{
    MonitorRecording recording;
    QVERIFY2(record(recording), "parec does not record the null sink");
    const AudioOutput::VoiceId v = voice();
    m_output->feed(v, level(7000, 1000));
    m_output->setRunning(v, true);
    QTest::qWait(300); // heard for a while
    m_output->setRunning(v, false);
    QTest::qWait(300); // what the output held plays out
    const qsizetype heardWhileRunning = count(recording.take(), 7000);
    QTest::qWait(400); // nothing more comes
    // Stopping takes it out of the mix; what the output already held still plays.
    const qsizetype heard = count(recording.take(), 7000);
    QVERIFY2(heard > ms(200) && heard < ms(500), qPrintable(QString::number(heard)));
    QCOMPARE(heard, heardWhileRunning);
    QCOMPARE(m_output->position(v).queued + m_output->position(v).handed, qint64(ms(1000)));
    m_output->close(v, true); // released while stopped: the rest is never heard
    QTest::qWait(300);
    QCOMPARE(count(recording.take(), 7000), heard);
}

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
