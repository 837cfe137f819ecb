// A medium decoded in a decoding process of its own: what reaches the player is what
// the process decoded from the bytes read here, and a process that crashes, hangs or
// cannot read costs that one medium.
#include "media/module/sandboxeddecoder.h"
#include "sandbox/decoderprocess.h"
#include "support/childprocesses.h"
#include "support/mediafixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;
namespace fx = mediafixtures;

namespace {

constexpr int kDeadlineMs = 600;

// A medium held in memory that counts what is read of it, and fails every read from
// `failFrom` on.
class CountingDevice final : public QIODevice {
public:
    CountingDevice(QByteArray bytes, qint64 failFrom) : m_bytes(std::move(bytes)), m_failFrom(failFrom)
    {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    qint64 bytesRead() const { return m_read; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (pos() >= m_failFrom)
            return -1;
        const qint64 count = std::min({maxSize, m_bytes.size() - pos(), m_failFrom - pos()});
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failFrom;
    qint64 m_read = 0;
};

// Steps until the medium ends or `frames` pictures and `audioUs` of sound are out.
MediumDecoder::Output decodeSome(MediumDecoder &decoder, int frames, qint64 audioUs)
{
    MediumDecoder::Output out;
    for (int step = 0; step < 5000 && !decoder.atEnd(); ++step) {
        if (int(out.frames.size()) >= frames && decoder.audioEndUs() >= audioUs)
            break;
        decoder.step(out);
    }
    return out;
}

} // namespace

class TestSandboxedDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aClipDecodesFromTheBytesReadHere();
    void unreadableMediaEndWithoutWaiting_data();
    void unreadableMediaEndWithoutWaiting();
    void aFaultCostsThatMediumOnly_data();
    void aFaultCostsThatMediumOnly();
    void oneProcessServesMediaInTurn();

private:
    QTemporaryDir m_dir;
    fx::Clip m_clip;
    QByteArray m_bytes;
};

void TestSandboxedDecoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    const std::optional<fx::Clip> clip = fx::writeClip(m_dir.filePath(QStringLiteral("clip")),
                                                       sampledisc::VideoCodec::Raw, fx::tone(2.0), QSize(64, 48), 10,
                                                       20, &error);
    QVERIFY2(clip, qPrintable(error));
    m_clip = *clip;
    QFile file(m_clip.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_bytes = file.readAll();
    DecoderProcess::setDeadlineMs(kDeadlineMs);
}

void TestSandboxedDecoder::cleanupTestCase()
{
    DecoderProcess::setDeadlineMs(3000);
}

void TestSandboxedDecoder::aClipDecodesFromTheBytesReadHere()
{
    CountingDevice device(m_bytes, m_bytes.size());
    SandboxedDecoder decoder(std::make_shared<const std::atomic_bool>(false));
    QVERIFY(decoder.open(&device, MediaType::AviVideo));
    QVERIFY(decoder.hasVideo());
    QVERIFY(decoder.hasAudio());
    decoder.setAudioOutput(48000, 2);
    QCOMPARE(decoder.sampleRate(), 48000);
    QCOMPARE(decoder.channelCount(), 2);

    const MediumDecoder::Output out = decodeSome(decoder, 1000, 1'000'000'000);
    QVERIFY(decoder.atEnd());
    QVERIFY(!decoder.lost());
    // Every picture, in order, as drawn: the first half red, the second blue.
    QCOMPARE(int(out.frames.size()), 20);
    for (int i = 0; i < 20; ++i) {
        const MediumDecoder::VideoFrame &frame = out.frames.at(size_t(i));
        QCOMPARE(frame.image.size(), QSize(64, 48));
        QCOMPARE(frame.timeUs, qint64(i) * 100'000);
        const QColor expected = i < 10 ? fx::kFirstColour : fx::kLastColour;
        QVERIFY2(fx::near(frame.image.pixelColor(32, 16), expected, 40), qPrintable(QString::number(i)));
    }
    // Two seconds of sound, resampled to what was asked: 48 kHz stereo.
    QCOMPARE(out.audio.size() % 4, 0);
    QVERIFY2(std::abs(out.audio.size() / 4 - 96000) < 2000, qPrintable(QString::number(out.audio.size() / 4)));
    QVERIFY(std::abs(decoder.audioEndUs() - 2'000'000) < 50'000);
    // The process read the medium through this device, each byte about once.
    QVERIFY(device.bytesRead() >= m_bytes.size());
    QVERIFY2(device.bytesRead() < 2 * m_bytes.size(), qPrintable(QString::number(device.bytesRead())));

    // And again from the start.
    QVERIFY(decoder.rewind());
    QVERIFY(!decoder.atEnd());
    const MediumDecoder::Output again = decodeSome(decoder, 1, 0);
    QVERIFY(!again.frames.empty());
    QCOMPARE(again.frames.front().timeUs, 0);
}

void TestSandboxedDecoder::unreadableMediaEndWithoutWaiting_data()
{
    QTest::addColumn<qint64>("failFrom");
    QTest::addColumn<bool>("opens");
    QTest::newRow("nothing can be read") << qint64(0) << false;
    QTest::newRow("the header only") << qint64(2048) << false;
    QTest::newRow("half of it") << qint64(-2) << true;
}

void TestSandboxedDecoder::unreadableMediaEndWithoutWaiting()
{
    QFETCH(qint64, failFrom);
    QFETCH(bool, opens);
    if (failFrom == -2)
        failFrom = m_bytes.size() / 2;
    CountingDevice device(m_bytes, failFrom);
    SandboxedDecoder decoder(std::make_shared<const std::atomic_bool>(false));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(decoder.open(&device, MediaType::AviVideo), opens);
    if (opens) {
        // What can be read plays, and the medium ends where the reads fail.
        const MediumDecoder::Output out = decodeSome(decoder, 1000, 1'000'000'000);
        QVERIFY(decoder.atEnd());
        QVERIFY(!decoder.lost());
        QVERIFY(out.frames.size() >= 5 && out.frames.size() < 20);
    }
    QVERIFY2(clock.elapsed() < kDeadlineMs, qPrintable(QString::number(clock.elapsed())));
}

void TestSandboxedDecoder::aFaultCostsThatMediumOnly_data()
{
    QTest::addColumn<DecoderChannel::MediumOp>("fault");
    QTest::newRow("crash") << DecoderChannel::MediumOp::Crash;
    QTest::newRow("hang") << DecoderChannel::MediumOp::Hang;
}

void TestSandboxedDecoder::aFaultCostsThatMediumOnly()
{
    QFETCH(DecoderChannel::MediumOp, fault);
    QBuffer other(&m_bytes);
    QVERIFY(other.open(QIODevice::ReadOnly));
    SandboxedDecoder playing(std::make_shared<const std::atomic_bool>(false));
    QVERIFY(playing.open(&other, MediaType::AviVideo));

    QBuffer medium(&m_bytes);
    QVERIFY(medium.open(QIODevice::ReadOnly));
    SandboxedDecoder decoder(std::make_shared<const std::atomic_bool>(false));
    QVERIFY(decoder.open(&medium, MediaType::AviVideo));
    QVERIFY(!decodeSome(decoder, 2, 0).frames.empty());
    decoder.injectFault(fault);
    QElapsedTimer clock;
    clock.start();
    MediumDecoder::Output out;
    decoder.step(out);
    // Noticed at once for a crash, at the deadline for a hang; the medium ends there.
    QVERIFY2(clock.elapsed() < kDeadlineMs * 2, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(decoder.lost());
    QVERIFY(decoder.atEnd());
    QVERIFY(out.frames.empty());
    QVERIFY(!decoder.rewind());

    // The other medium plays on, and the next one opens in a process of its own.
    const MediumDecoder::Output going = decodeSome(playing, 20, 0);
    QCOMPARE(int(going.frames.size()), 20);
    QVERIFY(!playing.lost());
    QBuffer next(&m_bytes);
    QVERIFY(next.open(QIODevice::ReadOnly));
    SandboxedDecoder after(std::make_shared<const std::atomic_bool>(false));
    QVERIFY(after.open(&next, MediaType::AviVideo));
    QVERIFY(!decodeSome(after, 1, 0).frames.empty());
}

void TestSandboxedDecoder::oneProcessServesMediaInTurn()
{
    // Media opened one after the other (as the disc check does, or a page's clips) are
    // decoded by a process that waits for the next one: none is started for each.
    auto playOne = [this](bool opens) {
        QByteArray bytes = opens ? m_bytes : QByteArray("RIFF\0\0\0\0AVI garbage", 20);
        QBuffer medium(&bytes);
        QVERIFY(medium.open(QIODevice::ReadOnly));
        SandboxedDecoder decoder(std::make_shared<const std::atomic_bool>(false));
        QCOMPARE(decoder.open(&medium, MediaType::AviVideo), opens);
        if (opens)
            QCOMPARE(int(decodeSome(decoder, 1000, 1'000'000'000).frames.size()), 20);
    };
    playOne(true);
    const auto decodingProcesses = [] {
        QStringList pids = tuxelan::testing::decodingProcesses();
        pids.sort();
        return pids;
    };
    const QStringList running = decodingProcesses();
    QVERIFY(!running.isEmpty());
    for (int i = 0; i < 6; ++i) {
        playOne(i % 2 == 0); // one that does not open leaves its process as fit as one that played
        QCOMPARE(decodingProcesses(), running);
    }

    // A process that has used its share of processor time is ended after its medium,
    // and every medium then gets another.
    DecoderProcess::setReuseBudgetMs(0);
    QSet<QString> seen;
    for (int i = 0; i < 4; ++i) {
        playOne(true);
        for (const QString &pid : decodingProcesses())
            seen.insert(pid);
    }
    DecoderProcess::setReuseBudgetMs(-1);
    QVERIFY2(seen.size() >= 4, qPrintable(QStringList(seen.begin(), seen.end()).join(u' ')));
}

QTEST_GUILESS_MAIN(TestSandboxedDecoder)
#include "tst_sandboxeddecoder.moc"
