// The formats the program plays, each in a file written here, played through a screen's
// multimedia device on the real back end: one file of every codec family FFmpeg can
// encode (a regression in the build's FFmpeg shows here), and the edge cases of real
// discs: empty media, WAVE_FORMAT_EXTENSIBLE samples wider than their valid bits.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "disc/directoryroot.h"
#include "media/module/linkedmediabackend.h"
#include "media/module/mediumprobe.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "support/mediaencoder.h"
#include "support/mediafixtures.h"
#include "support/wavebytes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <optional>

using namespace tuxelan;
using namespace wavebytes;
namespace fx = mediafixtures;

namespace {

// An end may come up to the output's latency early; later than this is a fault.
constexpr qint64 kEarlyMs = 200;
// Together the two limits make a window around the expected length: a file of 500 ms must end
// between 300 and 1100 ms after the Play command.
constexpr qint64 kLateMs = 600;

// WAVE_FORMAT_EXTENSIBLE with the PCM subformat.
QByteArray extensibleFormat(int channels, int rate, int containerBits, int validBits)
{
    // The frame size follows the container width, not the valid bits: two channels of 24 valid
    // bits in 32-bit containers take 2 * 32 / 8 = 8 bytes. The byte rate below is built from it
    // too.
    const int block = channels * containerBits / 8;
    // The char() casts are needed where char is signed: values above 0x7F would otherwise be a
    // narrowing conversion, which brace initialisation rejects.
    static const char pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, char(0x80), 0, 0, char(0xAA), 0, 0x38, char(0x9B), 0x71};
    // The 22 is the size of what follows it: 2 bytes of valid bits, 4 of channel mask and the 16
    // of the GUID. The mask is 3 (front left and right) for stereo and 4 (front centre) for any
    // other count, so a caller with more than two channels would need another mask.
    return le16(0xFFFE) + le16(channels) + le32(quint32(rate)) + le32(quint32(rate * block)) + le16(block)
           + le16(containerBits) + le16(22) + le16(validBits) + le32(channels == 2 ? 3 : 4) + QByteArray(pcmGuid, 16);
}

// The test tone as 24-bit values in the top of 32-bit samples, on every channel.
QByteArray toneIn32BitSamples(int channels, int rate, double seconds)
{
    QByteArray data;
    const int frames = int(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const double v = fx::kToneLevel * std::sin(2 * M_PI * fx::kToneHz * i / rate);
        // 8388607 is 2^23 - 1, the largest signed 24-bit value, so a sine within -1 to 1 cannot
        // overflow the 24 bits.
        const qint32 s24 = qint32(std::lround(v * 8388607));
        // The sample is made unsigned before the shift, so a negative value keeps its bit pattern:
        // -1 becomes 0xFFFFFF00. The low byte is zero in every sample, as the format's 24 valid
        // bits promise.
        for (int c = 0; c < channels; ++c)
            data += le32(quint32(s24) << 8);
    }
    return data;
}

// The test tone as signed 16-bit mono samples.
QByteArray tone16(int rate, double seconds)
{
    QByteArray data;
    // The count is cut to whole samples: half a second at 11025 Hz is 5512.5, so 5512 are written.
    const int frames = int(seconds * rate);
    // The mask leaves the low 16 bits of the two's complement value, so -1 is handed on as 0xFFFF
    // and not as a negative int.
    for (int i = 0; i < frames; ++i)
        data += le16(int(std::lround(fx::kToneLevel * 32767 * std::sin(2 * M_PI * fx::kToneHz * i / rate))) & 0xFFFF);
    return data;
}

// Wraps chunks that already carry their own headers. They are copied in the order given and not
// checked, so callers can build files with unusual or contradictory chunks.
QByteArray riff(const QByteArray &chunks)
{
    const QByteArray body = QByteArray("WAVE") + chunks;
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size
    // itself. Bytes a caller appends to the result lie outside that size.
    return QByteArray("RIFF", 4) + le32(quint32(body.size())) + body;
}

// Decodes the start of `path` with the media module as the program loads it, in a
// process of its own.
std::optional<MediaProbe> probeWithTheProgramsModule(const QString &path, bool video, int pictures, qint64 audioUs)
{
    // The environment variable names the helper program. When it is unset the program name is
    // empty, the start fails, the wait below returns false, and the caller gets no value.
    QProcess process;
    process.start(qEnvironmentVariable("TUXELAN_MODULE_PROBE"),
                  {QLatin1String(video ? "avi" : "wav"), path, QString::number(pictures), QString::number(audioUs)});
    // The wait also collects the helper's output in QProcess's buffers, so a long run of samples
    // cannot fill the pipe and stall the helper. After 20 seconds without an exit the result is
    // nullopt, and the destructor of the process kills it.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "moduleprobe:" << process.readAllStandardError();
        return std::nullopt;
    }
    const QByteArray out = process.readAllStandardOutput();
    // The answer is one line of text followed by raw samples. The cut is made at the first
    // newline, so bytes of value 10 among the samples do no harm.
    const qsizetype end = out.indexOf('\n');
    const QList<QByteArray> fields = out.left(end).split(' ');
    // The line must hold exactly five fields: opened, pictures, microseconds of sound, sample rate
    // and channels. An answer without a newline is refused here, before end is used to find the
    // samples.
    if (end < 0 || fields.size() != 5)
        return std::nullopt;
    MediaProbe probe;
    probe.opened = fields.at(0) == "1";
    probe.pictures = fields.at(1).toInt();
    probe.audioUs = fields.at(2).toLongLong();
    probe.sampleRate = fields.at(3).toInt();
    probe.channels = fields.at(4).toInt();
    probe.audio = out.mid(end + 1);
    // The helper sends no such flag, so it is derived from the length of the decoded sound.
    probe.hasAudio = probe.audioUs > 0;
    return probe;
}

// What a decoded sound says about the test tone: empty when it is the tone.
QString toneProblem(const MediaProbe &probe, double tolerance)
{
    // The callers ask for 300,000 microseconds, so a decoder may fall up to 50,000 short.
    // Returning here also keeps a missing or very short sound out of the frequency measurement.
    if (!probe.opened || probe.audioUs < 250'000)
        return QStringLiteral("the sound does not decode (%1 us)").arg(probe.audioUs);
    const double hz = fx::toneFrequency(probe.audio, probe.channels, probe.sampleRate);
    // The tolerance is a fraction of the tone's frequency, in either direction: 0.05 accepts less
    // than five percent off, and a deviation of exactly five percent is already a problem.
    if (std::abs(hz - fx::kToneHz) >= fx::kToneHz * tolerance)
        return QStringLiteral("the tone decodes at %1 Hz").arg(hz);
    return {};
}

} // namespace

// Qt Test calls initTestCase() once before the tests, and runs a test once for each row its _data
// slot adds. The tests share one directory, which is also drive d:, so a file written or encoded
// into it can be probed by path and played by name.
class TestMediaFormats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCodecFamilyPlays_data();
    void everyCodecFamilyPlays();
    void emptyMediaEndAtOnce_data();
    void emptyMediaEndAtOnce();
    void extensibleSamplesWiderThanTheirBitsPlayAsPcm();
    void waveFileQuirksPlay_data();
    void waveFileQuirksPlay();
    void aviWithoutItsIndexPlays();

private:
    // Returns the full path, or an empty string when the file cannot be opened or is not written
    // in full. An existing file of the same name is overwritten, so names must differ between rows
    // and tests.
    QString write(const QString &name, const QByteArray &bytes);
    // Plays d:\name through an MMControl to its end; the time it took, or -1.
    qint64 play(const QString &name, bool video, PictureBox *box);

    QTemporaryDir m_dir;
    // Must stay declared before m_files, whose initialiser takes it; members are built in this
    // order and destroyed in reverse.
    DriveMap m_drives;
    FileServices m_files{m_drives};
    // Null until initTestCase() has run; play() dereferences it without a check.
    std::unique_ptr<LinkedMediaBackend> m_backend;
    // Changed by a play that succeeds. After a play() of -1 it still holds the picture of an
    // earlier one, so callers check the returned time first.
    QImage m_lastPicture; // the box's picture when the last play() ended
};

void TestMediaFormats::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Makes d:\name lead to the file m_dir.filePath(name), which is how play() reaches what
    // write() and the encoder produced.
    m_drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(m_dir.path()));
    m_backend = std::make_unique<LinkedMediaBackend>();
}

QString TestMediaFormats::write(const QString &name, const QByteArray &bytes)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // The local QFile is closed on return, which flushes its buffer, so the file is complete by
    // the time a caller opens it.
    return file.fileName();
}

qint64 TestMediaFormats::play(const QString &name, bool video, PictureBox *box)
{
    // The control is new for each call and goes away at its end, while the back end is shared
    // between calls.
    MMControl device(QStringLiteral("Test.MMControl1"), *m_backend, m_files);
    // The spy is connected before any command is given, so a done signal sent from within the Play
    // command is still counted.
    QSignalSpy done(&device, &MMControl::done);
    device.setDeviceType(video ? QStringLiteral("aviVideo") : QStringLiteral("WaveAudio"));
    device.setFileName(QStringLiteral("d:\\") + name);
    device.setDisplay(box);
    device.command(QStringLiteral("Open"));
    // The clock starts after Open, so the time spent in that command is not held against the
    // length of the play.
    QElapsedTimer clock;
    clock.start();
    device.command(QStringLiteral("Play"));
    // The wait keeps the event loop running, so queued signals and timers are delivered meanwhile.
    // Five seconds is the ceiling for a play; a medium longer than that would be reported as -1.
    if (!QTest::qWaitFor([&] { return !done.isEmpty(); }, 5000))
        return -1;
    const qint64 tookMs = clock.elapsed();
    // The first argument of the first done signal is the result code. Any other code gives -1 just
    // as a timeout does, so callers cannot tell the two apart.
    if (done.first().first().value<qint16>() != MMControl::Successful)
        return -1;
    // A clip stays on its last picture until the device is closed.
    m_lastPicture = box ? box->videoFrame() : QImage();
    return tookMs;
}

void TestMediaFormats::everyCodecFamilyPlays_data()
{
    // Columns have to exist before the first row, and the row helpers below must stream their
    // values in exactly this order and with these types.
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("videoEncoder");
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<QString>("fourcc");
    QTest::addColumn<QString>("audioEncoder");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("channels");

    const QString avi = QStringLiteral("avi");
    const QString wav = QStringLiteral("wav");
    // A row that names no audio encoder makes a clip without a sound track, and its default rate
    // then goes unused. Sound in a clip is mono throughout.
    const auto video = [&](const char *row, const char *encoder, const char *pixelFormat = "", const char *fourcc = "",
                           const char *audio = "", int rate = 22050) {
        QTest::newRow(row) << avi << QString::fromLatin1(encoder) << QString::fromLatin1(pixelFormat)
                           << QString::fromLatin1(fourcc) << QString::fromLatin1(audio) << rate << 1;
    };
    const auto sound = [&](const char *row, const char *encoder, int rate, int channels = 1) {
        QTest::newRow(row) << wav << QString() << QString() << QString() << QString::fromLatin1(encoder) << rate
                           << channels;
    };
    video("AVI Cinepak + PCM 8-bit", "cinepak", "", "", "pcm_u8", 11025);
    video("AVI MS Video 1 16-bit + PCM 16-bit", "msvideo1", "", "", "pcm_s16le", 22050);
    video("AVI raw DIB 24-bit", "rawvideo", "bgr24");
    video("AVI raw DIB 16-bit", "rawvideo", "rgb555le");
    video("AVI raw DIB 8-bit palettised", "rawvideo", "pal8");
    video("AVI MJPEG + IMA ADPCM", "mjpeg", "", "", "adpcm_ima_wav", 22050);
    video("AVI MS MPEG-4 v2", "msmpeg4v2");
    video("AVI MS MPEG-4 v3 (DivX 3)", "msmpeg4", "", "DIV3");
    // This row and the next use the same video encoder under different fourcc codes, so they
    // differ in how the file labels its pictures and in their sound.
    video("AVI MPEG-4 (XviD) + MP3", "mpeg4", "", "XVID", "libmp3lame", 44100);
    video("AVI MPEG-4 (DivX 5) + MS ADPCM", "mpeg4", "", "DX50", "adpcm_ms", 22050);
    video("AVI WMV 1", "wmv1");
    video("AVI WMV 2", "wmv2");
    video("AVI HuffYUV", "huffyuv");
    video("AVI MPEG-1", "mpeg1video");
    video("AVI H.263", "h263");
    video("AVI ZMBV", "zmbv");
    video("AVI H.264", "libx264", "yuv420p");
    sound("WAV PCM 8-bit 8 kHz", "pcm_u8", 8000);
    sound("WAV PCM 16-bit 44.1 kHz stereo", "pcm_s16le", 44100, 2);
    sound("WAV PCM 24-bit", "pcm_s24le", 22050);
    sound("WAV PCM 32-bit", "pcm_s32le", 22050);
    sound("WAV PCM 32-bit float", "pcm_f32le", 22050);
    sound("WAV A-law", "pcm_alaw", 8000);
    sound("WAV mu-law", "pcm_mulaw", 11025);
    sound("WAV IMA ADPCM", "adpcm_ima_wav", 22050);
    sound("WAV MS ADPCM", "adpcm_ms", 11025);
    sound("WAV Yamaha ADPCM", "adpcm_yamaha", 22050);
    sound("WAV G.726", "g726", 8000);
    sound("WAV GSM 6.10", "libgsm_ms", 8000);
    sound("WAV MP3", "libmp3lame", 22050);
}

void TestMediaFormats::everyCodecFamilyPlays()
{
    QFETCH(QString, container);
    QFETCH(QString, videoEncoder);
    QFETCH(QString, pixelFormat);
    QFETCH(QString, fourcc);
    QFETCH(QString, audioEncoder);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);

    std::optional<fx::VideoEncoding> video;
    std::optional<fx::AudioEncoding> audio;
    qint64 durationMs = 0;
    if (!videoEncoder.isEmpty()) {
        video = fx::VideoEncoding{videoEncoder, pixelFormat, fourcc};
        // Multiplying before dividing keeps the fraction of a second: 13 pictures at 25 per second
        // give 13000 / 25 = 520 ms, where 13 / 25 in integers would be 0.
        durationMs = qint64(video->frameCount) * 1000 / video->framesPerSecond;
    }
    if (!audioEncoder.isEmpty()) {
        audio = fx::AudioEncoding{audioEncoder, sampleRate, channels};
        // In a clip the sound is made as long as the pictures; a file of sound alone keeps the
        // default length of AudioEncoding.
        if (video)
            audio->seconds = durationMs / 1000.0;
        // The longer of the two tracks counts. Taking the maximum also keeps the video's length if
        // the way through a double loses a millisecond.
        durationMs = std::max(durationMs, qint64(audio->seconds * 1000));
    }
    // The row's tag becomes the file name, with every run of non-word characters turned into one
    // underscore: "AVI Cinepak + PCM 8-bit" gives AVI_Cinepak_PCM_8_bit.avi. Tags that differ in
    // punctuation alone would share a file.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("_"))
                         + QLatin1Char('.') + container;
    QString error;
    QVERIFY2(fx::encodeMedium(m_dir.filePath(name), container.toLatin1().constData(), video, audio, &error),
             qPrintable(error));

    // It decodes: pictures, and the tone as a tone.
    QFile file(m_dir.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    MediaProbe probe;
    // Three pictures and 300 ms of sound are asked for, the amounts checked below, so the probe
    // need not decode the whole file.
    probeMedium(&file, video ? MediaType::AviVideo : MediaType::WaveAudio, 3, 300'000, &probe);
    QVERIFY2(probe.opened, "the file does not open");
    if (video)
        QVERIFY2(probe.pictures >= 3, qPrintable(QStringLiteral("%1 pictures decoded").arg(probe.pictures)));
    // Five percent is allowed here, against two in waveFileQuirksPlay(): these rows include lossy
    // codecs, those are all 16-bit PCM.
    if (audio)
        QVERIFY2(toneProblem(probe, 0.05).isEmpty(), qPrintable(toneProblem(probe, 0.05)));

    // The same with the codecs of the module the program loads.
    const std::optional<MediaProbe> shipped = probeWithTheProgramsModule(file.fileName(), bool(video), 3, 300'000);
    // A failed check returns from the test, so the lines below may dereference shipped without
    // testing it again.
    QVERIFY2(shipped && shipped->opened, "the program's module does not open the file");
    if (video)
        QVERIFY2(shipped->pictures >= 3, qPrintable(QStringLiteral("the program's module decodes %1 pictures").arg(shipped->pictures)));
    if (audio)
        QVERIFY2(toneProblem(*shipped, 0.05).isEmpty(), qPrintable(QStringLiteral("the program's module: ") + toneProblem(*shipped, 0.05)));

    // It plays to its end on time, its last picture in the box.
    PictureBox box;
    const qint64 tookMs = play(name, bool(video), &box);
    QVERIFY2(tookMs >= 0, "the play did not end with success");
    QVERIFY2(tookMs >= durationMs - kEarlyMs && tookMs <= durationMs + kLateMs,
             qPrintable(QStringLiteral("ended after %1 ms for %2 ms").arg(tookMs).arg(durationMs)));
    // One pixel, halfway across and a third of the way down, stands for the picture. The
    // comparison is loose because most of the codecs do not keep colours exactly.
    if (video)
        QVERIFY2(!m_lastPicture.isNull()
                     && fx::near(m_lastPicture.pixelColor(m_lastPicture.width() / 2, m_lastPicture.height() / 3),
                                 fx::kLastColour, 60),
                 "the last picture is not the clip's last frame");
}

void TestMediaFormats::emptyMediaEndAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("video");
    // The last argument of wave() is the size the data chunk declares, given apart from the
    // samples so that the two can disagree, as in the next row.
    QTest::newRow("WAV with an empty data chunk")
        << write(QStringLiteral("empty.wav"), wave(pcmFormat(1, 22050, 16), {}, 0)) << false;
    QTest::newRow("WAV whose data chunk's size is unknown, and no samples")
        << write(QStringLiteral("unknown.wav"), wave(pcmFormat(2, 44100, 16), {}, 0xFFFFFFFFu)) << false;
    QTest::newRow("extensible WAV with an empty data chunk")
        << write(QStringLiteral("empty-extensible.wav"), wave(extensibleFormat(2, 48000, 32, 24), {}, 0)) << false;

    QString error;
    const QString clip = m_dir.filePath(QStringLiteral("empty.avi"));
    // The last two numbers are 10 pictures per second and 0 pictures; the sound's 0.0 is its
    // length in seconds. The file thus declares both tracks and fills neither.
    const bool written = fx::encodeMedium(clip, "avi", fx::VideoEncoding{QStringLiteral("cinepak"), {}, {}, {64, 48}, 10, 0},
                                          fx::AudioEncoding{QStringLiteral("pcm_s16le"), 22050, 1, 0, 0.0}, &error);
    // On failure this returns from the data function, so no row is added for a clip that was not
    // written.
    QVERIFY2(written, qPrintable(error));
    QTest::newRow("AVI without pictures or samples") << clip << true;
    const QString silent = m_dir.filePath(QStringLiteral("empty-silent.avi"));
    QVERIFY2(fx::encodeMedium(silent, "avi", fx::VideoEncoding{QStringLiteral("msvideo1"), {}, {}, {64, 48}, 10, 0}, {},
                              &error),
             qPrintable(error));
    QTest::newRow("AVI without pictures, no sound track") << silent << true;
}

void TestMediaFormats::emptyMediaEndAtOnce()
{
    QFETCH(QString, name);
    QFETCH(bool, video);
    // write() gives an empty name when it fails, and the data function passes it on unchecked, so
    // the failure shows up here.
    QVERIFY(!name.isEmpty());
    PictureBox box;
    const qint64 tookMs = play(QFileInfo(name).fileName(), video, &box);
    QVERIFY2(tookMs >= 0, "the play of nothing never ended, or not with success");
    // The check before this one cannot be dropped: play()'s -1 for a failure is also below 300.
    QVERIFY2(tookMs < 300, qPrintable(QStringLiteral("the play of nothing took %1 ms").arg(tookMs)));
    QVERIFY(m_lastPicture.isNull());
}

void TestMediaFormats::extensibleSamplesWiderThanTheirBitsPlayAsPcm()
{
    constexpr int kRate = 22050;
    constexpr double kSeconds = 0.6;
    // Both counts are tried because the frame size and the channel mask in the header depend on
    // them.
    for (const int channels : {1, 2}) {
        const QString name = QStringLiteral("extensible-24-in-32-%1ch.wav").arg(channels);
        const QByteArray samples = toneIn32BitSamples(channels, kRate, kSeconds);
        QVERIFY(!write(name, wave(extensibleFormat(channels, kRate, 32, 24), samples, quint32(samples.size()))).isEmpty());

        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        MediaProbe probe;
        probeMedium(&file, MediaType::WaveAudio, 0, 300'000, &probe);
        QVERIFY(probe.opened && probe.audioUs >= 250'000);
        // The tone, sample for sample, not noise.
        const auto *decoded = reinterpret_cast<const qint16 *>(probe.audio.constData());
        // The decoded sound is interleaved 16-bit samples, so a frame takes 2 bytes per channel:
        // 1200 stereo bytes are 300 frames.
        const qsizetype frames = probe.audio.size() / (2 * probe.channels);
        // The expected values below are computed at kRate, so a resampled sound would be compared
        // at the wrong moments.
        QCOMPARE(probe.sampleRate, kRate);
        int worst = 0;
        for (qsizetype i = 0; i < frames; ++i) {
            // The same sine as in toneIn32BitSamples(), scaled to 16 bits. Frame i is compared
            // with moment i, so even a short delay at the start would show as a large difference.
            const int expected = int(std::lround(fx::kToneLevel * 32767 * std::sin(2 * M_PI * fx::kToneHz * double(i) / kRate)));
            for (int c = 0; c < probe.channels; ++c)
                worst = std::max(worst, std::abs(decoded[i * probe.channels + c] - expected));
        }
        // Narrowing 24 bits to 16 may round differently from the direct calculation. A value of
        // -1.0 is -8388607 in 24 bits, whose top 16 bits are -32768, while the formula above gives
        // -32767.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 channel(s): a sample is off by %2").arg(channels).arg(worst)));

        PictureBox box;
        const qint64 tookMs = play(name, false, &box);
        // For 600 ms the window is 400 to 1200 ms. The -1 of a failed play falls below it, so it
        // needs no check of its own.
        QVERIFY2(tookMs >= kSeconds * 1000 - kEarlyMs && tookMs <= kSeconds * 1000 + kLateMs,
                 qPrintable(QStringLiteral("ended after %1 ms").arg(tookMs)));
    }
}

void TestMediaFormats::waveFileQuirksPlay_data()
{
    QTest::addColumn<QString>("name");
    constexpr int kRate = 11025;
    const QByteArray format = chunk("fmt ", pcmFormat(1, kRate, 16));
    const QByteArray samples = tone16(kRate, 0.5);
    const QByteArray data = chunk("data", samples);
    // The file is written while its row is being added; if that fails the row carries an empty
    // name, which the test rejects.
    const auto row = [&](const char *tag, const QString &file, const QByteArray &bytes) {
        QTest::newRow(tag) << write(file, bytes);
    };
    QByteArray list = QByteArray("INFO") + chunk("INAM", "Narration 1\0") + chunk("ISFT", "Recorder\0");
    // JUNK comes before the format, so a reader cannot expect "fmt " as the first chunk. The fact
    // chunk holds the number of samples: 11024 bytes / 2 = 5512.
    row("LIST, JUNK and fact chunks", QStringLiteral("chunks.wav"),
        riff(chunk("JUNK", QByteArray(28, '\0')) + format + chunk("fact", le32(quint32(samples.size() / 2)))
             + chunk("LIST", list) + data));
    row("bext chunk", QStringLiteral("bext.wav"), riff(format + chunk("bext", QByteArray(602, ' ')) + data));
    // A reader that steps over the declared 3 bytes without the padding byte would look for the
    // next chunk header one byte too early.
    row("chunk of odd size, padded", QStringLiteral("odd.wav"), riff(format + chunk("note", "odd") + data));
    // The header is put together by hand here and in the next row, because chunk() takes no
    // separate size and these files must declare one that does not match their samples.
    row("data size 0, samples to the end", QStringLiteral("size0.wav"),
        riff(format + QByteArray("data", 4) + le32(0) + samples));
    row("data size 0xFFFFFFFF, samples to the end", QStringLiteral("sizeff.wav"),
        riff(format + QByteArray("data", 4) + le32(0xFFFFFFFFu) + samples));
    // The extra bytes are added after riff() has set its size, so they lie beyond the end that the
    // RIFF header declares.
    row("trailing garbage", QStringLiteral("trailing.wav"), riff(format + data) + QByteArray(3000, char(0xA5)));
    // The samples come before the description of their format, so a reader has to note where they
    // are and go on to "fmt " before it can decode them.
    row("data before fmt", QStringLiteral("datafirst.wav"), riff(data + format));
}

void TestMediaFormats::waveFileQuirksPlay()
{
    QFETCH(QString, name);
    QVERIFY(!name.isEmpty());
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MediaProbe probe;
    probeMedium(&file, MediaType::WaveAudio, 0, 300'000, &probe);
    QVERIFY2(toneProblem(probe, 0.02).isEmpty(), qPrintable(toneProblem(probe, 0.02)));
    const std::optional<MediaProbe> shipped = probeWithTheProgramsModule(name, false, 0, 300'000);
    // The message allows for an empty optional as well, since dereferencing one is undefined.
    QVERIFY2(shipped && toneProblem(*shipped, 0.02).isEmpty(),
             qPrintable(QStringLiteral("the program's module: ") + (shipped ? toneProblem(*shipped, 0.02) : QStringLiteral("no answer"))));
    PictureBox box;
    // The row holds a full path, which the probes open directly; play() wants the bare name to put
    // after d:\.
    const qint64 tookMs = play(QFileInfo(name).fileName(), false, &box);
    // Half a second of samples, however the file says where they end.
    QVERIFY2(tookMs >= 500 - kEarlyMs && tookMs <= 500 + kLateMs, qPrintable(QStringLiteral("ended after %1 ms").arg(tookMs)));
}

void TestMediaFormats::aviWithoutItsIndexPlays()
{
    const QString whole = m_dir.filePath(QStringLiteral("indexed.avi"));
    QString error;
    // 13 pictures at 25 per second last 520 ms, the same as the 0.52 seconds of sound, so both
    // tracks end together and the limits below can use 520.
    const fx::VideoEncoding video{QStringLiteral("mjpeg"), {}, {}, {176, 144}, 25, 13};
    QVERIFY2(fx::encodeMedium(whole, "avi", video, fx::AudioEncoding{QStringLiteral("pcm_s16le"), 22050, 1, 0, 0.52},
                              &error),
             qPrintable(error));
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The index is the last chunk of the RIFF list: drop it and say so in the RIFF size.
    const qsizetype index = bytes.lastIndexOf("idx1");
    // The search runs from the end because the same four bytes could also occur in the compressed
    // data. It gives -1 when there is no index, and the check stops the test before that is used
    // as a length.
    QVERIFY(index > 0);
    bytes.truncate(index);
    // The size field is at offset 4 and leaves out the first 8 bytes, so a file cut to 1000 bytes
    // declares 992. With the old value the header would promise data that is gone.
    qToLittleEndian<quint32>(quint32(bytes.size() - 8), bytes.data() + 4);
    const QString name = QStringLiteral("noindex.avi");
    QVERIFY(!write(name, bytes).isEmpty());
    PictureBox box;
    const qint64 tookMs = play(name, true, &box);
    // The window is 320 to 1120 ms, and a failed play's -1 falls outside it. A clip cut short or
    // stuck for want of its index would miss it as well.
    QVERIFY2(tookMs >= 520 - kEarlyMs && tookMs <= 520 + kLateMs, qPrintable(QStringLiteral("ended after %1 ms").arg(tookMs)));
    QVERIFY2(!m_lastPicture.isNull()
                 && fx::near(m_lastPicture.pixelColor(m_lastPicture.width() / 2, m_lastPicture.height() / 3), fx::kLastColour, 60),
             "the last picture is not the clip's last frame");
}

// Supplies main(), which creates the application object and runs the test class. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMediaFormats)
#include "tst_mediaformats.moc"
