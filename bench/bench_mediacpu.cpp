// CPU time of our player while two clips and two sounds play at once for ten seconds,
// against gst-launch-1.0 playing the same four files; without a sound server, and with a
// private PulseAudio server whose only sink is a null sink.
//
// The four files are written here in the course's formats: a 640x480 MJPEG clip with
// 22.05 kHz PCM sound, a 320x240 MS Video 1 clip, a 16-bit 22.05 kHz WAV and an 8-bit
// 11.025 kHz WAV, 10 s each (not ADPCM: GStreamer 1.22's decoder for IMA ADPCM WAV does
// not start on Debian 12). Each side is its own process:
// - ours: this program run again as a child, four MMControls on the media module the
//   program loads (its own codecs and all), the clips shown in picture boxes of their
//   own size (QT_QPA_PLATFORM=offscreen): decoding,
//   conversion to 32-bit pictures and to 16-bit sound, painting, and the sound sent to
//   the server (or, without one, timed silently);
// - gst-launch-1.0: one pipeline of four branches, decodebin, then videoconvert to BGRx
//   into fakesink sync=true, and audioconvert/audioresample to S16 into fakesink
//   sync=true (without a server) or pulsesink (with one): the same decoding and
//   conversion, played in real time, nothing shown.
// The CPU time (user + system, all threads, /proc/<pid>/stat, with the processes it
// started: our decoding processes) is read 0.5 s and 9.5 s after each side says it
// plays, so that start-up and teardown count on neither side.
//
// Goal: at most 1.3 times gst-launch-1.0.

#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "memory/allocator.h"
#include "widgets/appwindow.h"
#include "disc/directoryroot.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/screen.h"
#include "processmemory.h"
#include "programmodule.h"
#include "sampledisc/mediawriter.h"
#include "support/mediasoundserver.h"
#include "shell/coursegraph.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace tuxelan;

namespace {

constexpr int kSeconds = 10;
constexpr int kRate = 22050;
constexpr int kFps = 15;
constexpr qint64 kWindowStartMs = 500;
constexpr qint64 kWindowEndMs = 9500;
constexpr double kGoal = 1.3;

// The four media and what plays them.
struct Medium {
    const char *file;
    const char *deviceType;
    QSize clipSize; // empty for sounds
};
const Medium kMedia[] = {
    {"large.avi", "AviVideo", QSize(640, 480)},
    {"small.avi", "AviVideo", QSize(320, 240)},
    {"pcm.wav", "WaveAudio", QSize()},
    {"u8.wav", "WaveAudio", QSize()},
};

sampledisc::AudioTrack melody(sampledisc::AudioCodec codec, int rate, double base)
{
    sampledisc::AudioTrack track;
    track.codec = codec;
    track.sampleRate = rate;
    for (int i = 0; i < kSeconds * rate; ++i) {
        const double note = base * std::pow(2.0, ((i / (rate / 4)) % 8) / 12.0);
        track.samples.push_back(qint16(9000 * std::sin(2 * M_PI * note * i / rate)));
    }
    return track;
}

// A moving drawing, so that every frame differs as in a real clip.
QImage frame(QSize size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 3) % 360, 90, 230));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    const int x = (index * 7) % size.width();
    painter.drawLine(x, 0, size.width() - x, size.height());
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), x / 3 + 10, x / 4 + 10);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("frame %1").arg(index));
    return image;
}

bool writeMedia(const QString &dir, QString *error)
{
    using namespace sampledisc;
    const int frames = kSeconds * kFps;
    return writeAvi(dir + QStringLiteral("/large.avi"), VideoCodec::Mjpeg, QSize(640, 480), kFps, frames,
                    [](int i) { return frame(QSize(640, 480), i); }, melody(AudioCodec::PcmS16, kRate, 330), error)
           && writeAvi(dir + QStringLiteral("/small.avi"), VideoCodec::MsVideo1, QSize(320, 240), kFps, frames,
                       [](int i) { return frame(QSize(320, 240), i); }, std::nullopt, error)
           && writeWav(dir + QStringLiteral("/pcm.wav"), melody(AudioCodec::PcmS16, kRate, 440), error)
           && writeWav(dir + QStringLiteral("/u8.wav"), melody(AudioCodec::PcmU8, kRate / 2, 523), error);
}

// Counts the clip frames painted.
class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !static_cast<PictureBox *>(watched)->videoFrame().isNull())
            ++frames;
        return false;
    }
};

// Our side: a screen as the course builds one, a stage with the two clip boxes on it,
// and the four devices, as its own process.
class PlayScreen : public Screen {
public:
    PlayScreen(ScreenContext &context, FrameCounter &counter) : Screen(context, QStringLiteral("Play")), m_counter(counter) {}
    void load() override
    {
        PictureBox *stage = createStage(true);
        stage->setBackgroundColor(QColor(192, 192, 192));
        int left = 0;
        for (const Medium &medium : kMedia) {
            MMControl *device = createDevice(QString::fromLatin1(medium.file));
            device->setDeviceType(QString::fromLatin1(medium.deviceType));
            device->setFileName(QStringLiteral("d:\\") + QString::fromLatin1(medium.file));
            if (medium.clipSize.isValid()) {
                PictureBox *box = createBox(QRect(QPoint(left, 0), medium.clipSize));
                box->installEventFilter(&m_counter);
                left += medium.clipSize.width();
                device->setDisplay(box);
            }
            m_devices.push_back(device);
        }
    }
    void activate() override
    {
        for (MMControl *device : m_devices) {
            connect(device, &MMControl::done, this, [this] {
                // exit, not quit: quit asks the window to close, which the
                // program's window leaves to the program.
                if (--m_playing == 0)
                    QCoreApplication::exit(0);
            });
            device->command(QStringLiteral("Open"));
            device->command(QStringLiteral("Prev"));
            device->command(QStringLiteral("Play"));
        }
        std::printf("playing\n");
        std::fflush(stdout);
    }

private:
    FrameCounter &m_counter;
    std::vector<MMControl *> m_devices;
    int m_playing = int(std::size(kMedia));
};

int playChild(const QString &dir)
{
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(dir));
    auto media = bench::loadProgramsMediaModule();
    if (!media)
        return 1;
    CourseGraph course(std::move(drives), std::move(media));
    ScreenContext &context = course.context();
    FrameCounter counter;
    AppWindow &window = course.window();
    window.resize(1024, 768);
    window.show();
    window.push(std::make_unique<PlayScreen>(context, counter), {});
    QTimer::singleShot((kSeconds + 5) * 1000, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    std::printf("painted %d clip frames of %d\n", counter.frames, 2 * kSeconds * kFps);
    std::fflush(stdout);
    return 0;
}

// User + system CPU time of a whole process so far, in milliseconds.
double processCpuMs(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Fields 14 and 15 of the file; the list starts at field 3.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The same, with its decoding processes that still run, its zygote's children included
// (each medium's decoding process runs as long as the medium is open: the whole window).
double cpuMs(qint64 pid)
{
    double total = processCpuMs(QString::number(pid));
    if (total < 0)
        return -1;
    for (const QString &child : tuxelan::testing::decodingProcesses(QString::number(pid)))
        total += std::max(0.0, processCpuMs(child));
    return total;
}

struct Measured {
    double cpuMs = -1; // over the window
    QString note;
};

// Starts a side, waits for `playingMarker` on its output, reads its CPU time over the
// window, lets it finish.
Measured measure(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                 const QByteArray &playingMarker)
{
    Measured result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    QByteArray output;
    QDeadlineTimer started(15000);
    while (!output.contains(playingMarker) && !started.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        output += process.readAllStandardOutput();
    }
    if (output.contains(playingMarker)) {
        QDeadlineTimer at(kWindowStartMs);
        while (!at.hasExpired())
            QThread::msleep(std::max<qint64>(1, at.remainingTime()));
        const double before = cpuMs(process.processId());
        QDeadlineTimer until(kWindowEndMs - kWindowStartMs);
        while (!until.hasExpired())
            QThread::msleep(std::max<qint64>(1, until.remainingTime()));
        const double after = cpuMs(process.processId());
        if (before >= 0 && after >= 0 && process.state() == QProcess::Running)
            result.cpuMs = after - before;
    }
    if (!process.waitForFinished((kSeconds + 10) * 1000)) {
        process.kill();
        process.waitForFinished();
    }
    output += process.readAllStandardOutput();
    if (const qsizetype at = output.indexOf("painted"); at >= 0)
        result.note = QString::fromLatin1(output.mid(at).trimmed());
    else if (process.exitCode() != 0)
        result.note = QStringLiteral("exit code %1").arg(process.exitCode());
    return result;
}

QStringList gstPipeline(const QString &dir, bool withServer)
{
    const QString audioSink = withServer ? QStringLiteral("pulsesink") : QStringLiteral("fakesink sync=true");
    const QString video = QStringLiteral("queue ! videoconvert ! video/x-raw,format=BGRx ! fakesink sync=true");
    const QString audio = QStringLiteral("queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE ! ") + audioSink;
    const QString text = QStringLiteral("filesrc location=%1/large.avi ! decodebin name=large large. ! %2 large. ! %3 "
                                        "filesrc location=%1/small.avi ! decodebin ! %2 "
                                        "filesrc location=%1/pcm.wav ! decodebin ! %3 "
                                        "filesrc location=%1/u8.wav ! decodebin ! %3")
                             .arg(dir, video, audio);
    return QProcess::splitCommand(text);
}

void compare(const QString &label, const QString &dir, const QString &gst, QProcessEnvironment environment,
             bool withServer)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Measured ours = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--play"), dir},
                                  environment, "playing");
    const Measured theirs = measure(gst, gstPipeline(dir, withServer), environment, "PLAYING");
    if (ours.cpuMs < 0 || theirs.cpuMs < 0) {
        std::printf("  %s: a side did not play (ours %s, gst-launch-1.0 %s)\n", qPrintable(label),
                    ours.cpuMs < 0 ? "failed" : "ok", theirs.cpuMs < 0 ? "failed" : "ok");
        return;
    }
    const double ratio = ours.cpuMs / theirs.cpuMs;
    std::printf("  %s: ours %.0f ms (%s), gst-launch-1.0 %.0f ms, ratio %.2f (goal <= %.1f) %s\n", qPrintable(label),
                ours.cpuMs, qPrintable(ours.note), theirs.cpuMs, ratio, kGoal, ratio <= kGoal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator(); // as the program does first
    // The two halves, also for profiling by hand: --write DIR, then --play DIR.
    if (argc == 3 && qstrcmp(argv[1], "--play") == 0) {
        QApplication app(argc, argv);
        return playChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        QGuiApplication app(argc, argv);
        QString error;
        return writeMedia(QString::fromLocal8Bit(argv[2]), &error) ? 0 : 1;
    }
    // The frames are drawn with text: fonts need a GUI application, no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (gst.isEmpty()) {
        std::printf("bench_mediacpu: gst-launch-1.0 is missing (apt-get install gstreamer1.0-tools "
                    "gstreamer1.0-plugins-good gstreamer1.0-plugins-base gstreamer1.0-libav); skipped\n");
        return 0;
    }
    QTemporaryDir dir;
    QString error;
    if (!writeMedia(dir.path(), &error)) {
        std::printf("bench_mediacpu: cannot write the media: %s\n", qPrintable(error));
        return 0;
    }
    std::printf("CPU time (user+system) over %.1f s of two clips and two sounds playing at once, ours against "
                "gst-launch-1.0 on the same files:\n",
                double(kWindowEndMs - kWindowStartMs) / 1000.0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Builds GStreamer's plugin registry, once, before anything is measured.
    {
        QProcess warmUp;
        warmUp.start(gst, {QStringLiteral("-q"), QStringLiteral("fakesrc"), QStringLiteral("num-buffers=1"),
                           QStringLiteral("!"), QStringLiteral("fakesink")});
        warmUp.waitForFinished(60000);
    }
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    compare(QStringLiteral("no sound server"), dir.path(), gst, environment, false);
    MediaSoundServer server;
    if (!server.start()) {
        std::printf("  with PulseAudio: pulseaudio is missing or did not start; skipped\n");
        return 0;
    }
    environment.insert(QStringLiteral("PULSE_SERVER"), server.address());
    compare(QStringLiteral("PulseAudio null sink"), dir.path(), gst, environment, true);
    return 0;
}
