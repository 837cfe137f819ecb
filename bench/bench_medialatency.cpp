// How late our player reports the end of a play after the end is really heard or seen,
// and how much silence a loop made of rewind() + play() in the finished handler leaves
// between two rounds; without a sound server and with a private PulseAudio one.
//
// The parent process writes the media and runs itself twice as a child: once with
// PULSE_SERVER=unix:/nonexistent, once with a private PulseAudio server (null sink), whose
// output the child records from the sink's monitor with parec while it plays. Each phase
// runs in its own process because Qt connects to the sound server once per process.
//
// Goal: an end at most 20 ms late, and no silence between rounds.

#include "memory/allocator.h"
#include "media/module/linkedmediabackend.h"
#include "widgets/picturebox.h"
#include "sampledisc/mediawriter.h"
#include "support/mediasoundserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

using namespace tuxelan;

namespace {

constexpr int kRate = 22050;
constexpr int kLoudThreshold = 1000;
constexpr int kTrials = 5;
constexpr int kLoopRounds = 5;

struct Medium {
    QString label;
    QString path;
    MediaType type;
    qint64 durationMs;
    bool sound;
};

sampledisc::AudioTrack tone(double seconds)
{
    // A plain tone that stops dead, so that its end is one sample in the recording.
    sampledisc::AudioTrack track;
    track.sampleRate = kRate;
    for (int i = 0; i < int(seconds * kRate); ++i)
        track.samples.push_back(qint16(12000 * std::sin(2 * M_PI * 440.0 * i / kRate)));
    return track;
}

QList<Medium> writeMedia(const QString &dir)
{
    const auto frames = [](int i) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 20) % 360, 200, 220));
        return image;
    };
    QList<Medium> media{
        {QStringLiteral("WAV 1.0 s"), dir + QStringLiteral("/tone.wav"), MediaType::WaveAudio, 1000, true},
        {QStringLiteral("WAV 0.5 s"), dir + QStringLiteral("/short.wav"), MediaType::WaveAudio, 500, true},
        {QStringLiteral("AVI 1.0 s + PCM"), dir + QStringLiteral("/clip.avi"), MediaType::AviVideo, 1000, true},
        {QStringLiteral("AVI 1.0 s silent"), dir + QStringLiteral("/silent.avi"), MediaType::AviVideo, 1000, false},
    };
    QString error;
    bool ok = sampledisc::writeWav(media[0].path, tone(1.0), &error)
              && sampledisc::writeWav(media[1].path, tone(0.5), &error)
              && sampledisc::writeAvi(media[2].path, sampledisc::VideoCodec::Raw, QSize(160, 120), 15, 15, frames,
                                      tone(1.0), &error)
              && sampledisc::writeAvi(media[3].path, sampledisc::VideoCodec::Mjpeg, QSize(160, 120), 15, 15, frames,
                                      std::nullopt, &error);
    if (!ok)
        std::fprintf(stderr, "cannot write the media: %s\n", qPrintable(error));
    return ok ? media : QList<Medium>{};
}

// Records the null sink's monitor and dates every sample on the bench's clock: a chunk
// arriving at time t ends at most at t, and the earliest-arriving chunk bounds the
// offset best (late arrivals are only late deliveries). What it dates is what the sink
// played, plus parec's own latency of a few milliseconds.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const QElapsedTimer &clock) : m_clock(clock)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_samples.append(m_process.readAllStandardOutput());
            const double endSeconds = double(m_samples.size() / 2) / kRate;
            m_offsetMs = std::min(m_offsetMs, double(m_clock.nsecsElapsed()) / 1e6 - endSeconds * 1000);
        });
    }
    ~MonitorRecorder()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool start()
    {
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                         QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=5"),
                         QStringLiteral("--device=") + MediaSoundServer::monitorSource()});
        return m_process.waitForStarted(3000);
    }
    qint64 sampleCount() const { return m_samples.size() / 2; }
    qint16 sample(qint64 i) const { return reinterpret_cast<const qint16 *>(m_samples.constData())[i]; }
    double timeMsOf(qint64 i) const { return m_offsetMs + double(i) * 1000 / kRate; }
    qint64 indexAt(double ms) const { return std::clamp<qint64>(qint64((ms - m_offsetMs) * kRate / 1000), 0, sampleCount()); }
    bool loud(qint64 i) const { return std::abs(int(sample(i))) > kLoudThreshold; }

private:
    const QElapsedTimer &m_clock;
    QProcess m_process;
    QByteArray m_samples;
    double m_offsetMs = 1e18;
};

// Runs the event loop until `done` or the deadline.
void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

struct Stats {
    QList<double> values;
    QString text() const
    {
        if (values.isEmpty())
            return QStringLiteral("n/a");
        double sum = 0;
        for (double v : values)
            sum += v;
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        return QStringLiteral("mean %1 ms, min %2, max %3 (n=%4)")
            .arg(sum / values.size(), 0, 'f', 1).arg(*lo, 0, 'f', 1).arg(*hi, 0, 'f', 1).arg(values.size());
    }
};

// One play (or loop) of a medium: the times of play() and of every finished().
struct Run {
    double playMs = 0;
    QList<double> endsMs;
};

Run playOnce(MediaBackend &backend, const Medium &medium, const QElapsedTimer &clock, int rounds)
{
    PictureBox box;
    std::unique_ptr<MediaPlayer> player = backend.createPlayer(QStringLiteral("Bench.MMControl1"));
    Run run;
    QObject::connect(player.get(), &MediaPlayer::finished, player.get(), [&] {
        run.endsMs.append(double(clock.nsecsElapsed()) / 1e6);
        if (run.endsMs.size() < rounds) {
            player->rewind();
            player->play();
        }
    });
    auto file = std::make_unique<QFile>(medium.path);
    file->open(QIODevice::ReadOnly);
    player->open(medium.type, std::move(file), &box);
    player->rewind();
    waitFor([] { return false; }, 100); // opened and rewound before the clock starts
    run.playMs = double(clock.nsecsElapsed()) / 1e6;
    player->play();
    waitFor([&] { return run.endsMs.size() >= rounds; }, int(rounds * (medium.durationMs + 3000)));
    waitFor([] { return false; }, 400); // the last of the sound plays out
    player->close(TailPolicy::Cut);
    return run;
}

int runPhase(bool recorded)
{
    QTemporaryDir dir;
    const QList<Medium> media = writeMedia(dir.path());
    if (media.isEmpty())
        return 1;
    LinkedMediaBackend backend;
    QElapsedTimer clock;
    clock.start();
    std::optional<MonitorRecorder> recorder;
    if (recorded) {
        recorder.emplace(clock);
        if (!recorder->start()) {
            std::fprintf(stderr, "parec does not start\n");
            return 1;
        }
        waitFor([&] { return recorder->sampleCount() > kRate / 2; }, 3000);
    }
    std::printf("  %s\n", recorded ? "with a PulseAudio null sink (recorded from its monitor)"
                                  : "without a sound server (PULSE_SERVER=unix:/nonexistent)");

    for (const Medium &medium : media) {
        const bool heard = recorded && medium.sound;
        Stats late;
        for (int trial = 0; trial < kTrials; ++trial) {
            const Run run = playOnce(backend, medium, clock, 1);
            if (run.endsMs.isEmpty()) {
                std::printf("    %-18s no end reported\n", qPrintable(medium.label));
                return 1;
            }
            double trueEndMs = run.playMs + double(medium.durationMs);
            if (heard) {
                // The last loud sample after play(): the end as the sink played it.
                const qint64 from = recorder->indexAt(run.playMs);
                qint64 last = -1;
                for (qint64 i = from; i < recorder->sampleCount(); ++i)
                    if (recorder->loud(i))
                        last = i;
                if (last < 0) {
                    std::printf("    %-18s nothing was heard\n", qPrintable(medium.label));
                    return 1;
                }
                trueEndMs = recorder->timeMsOf(last + 1);
            }
            late.values.append(run.endsMs.first() - trueEndMs);
        }
        std::printf("    %-18s end reported vs %s: %s\n", qPrintable(medium.label),
                    heard ? "heard end" : "play() + duration", qPrintable(late.text()));
    }

    for (const Medium &medium : media) {
        const Run run = playOnce(backend, medium, clock, kLoopRounds);
        Stats gaps;
        if (recorded && medium.sound) {
            // Silence inside the loop: the longest quiet stretch between its first and last
            // loud sample, for each join (a tone is never quiet for more than a sample or two).
            const qint64 from = recorder->indexAt(run.playMs);
            qint64 first = -1, last = -1;
            for (qint64 i = from; i < recorder->sampleCount(); ++i) {
                if (recorder->loud(i)) {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            }
            QList<double> quiet;
            qint64 runStart = -1;
            for (qint64 i = first; i >= 0 && i <= last; ++i) {
                if (!recorder->loud(i)) {
                    if (runStart < 0)
                        runStart = i;
                } else if (runStart >= 0) {
                    quiet.append(double(i - runStart) * 1000 / kRate);
                    runStart = -1;
                }
            }
            std::sort(quiet.begin(), quiet.end(), std::greater<>());
            for (int j = 0; j < kLoopRounds - 1 && j < quiet.size(); ++j)
                gaps.values.append(quiet[j]);
            const double heardMs = double(last - first + 1) * 1000 / kRate;
            std::printf("    %-18s loop of %d: heard %.1f ms of %lld ms; longest silences: %s\n",
                        qPrintable(medium.label), kLoopRounds, heardMs, medium.durationMs * kLoopRounds,
                        qPrintable(gaps.text()));
        } else {
            // Without sound, the silence between rounds is how much longer than the
            // medium each round took.
            for (int j = 1; j < run.endsMs.size(); ++j)
                gaps.values.append(run.endsMs[j] - run.endsMs[j - 1] - double(medium.durationMs));
            std::printf("    %-18s loop of %d: each round longer than the medium by %s\n",
                        qPrintable(medium.label), kLoopRounds, qPrintable(gaps.text()));
        }
    }
    return 0;
}

// A private PulseAudio with a null sink, kept awake by a stream of silence (an idle null
// sink starts streams up to 2 s late, which a card does not).
int runChild(const QStringList &arguments, const QString &pulseServer)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    tuneAllocator(); // as the program does first
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--phase"))
        return runPhase(args.value(1) == QLatin1String("recorded"));

    std::printf("bench_medialatency: end of play vs true end, and silence in a rewind+play loop\n");
    std::fflush(stdout);
    int rc = runChild({QStringLiteral("--phase"), QStringLiteral("silent")}, QStringLiteral("unix:/nonexistent"));
    MediaSoundServer pulse;
    if (!pulse.start()) {
        std::printf("  PulseAudio not available: the run with a sound server is skipped\n");
        return rc;
    }
    rc |= runChild({QStringLiteral("--phase"), QStringLiteral("recorded")}, pulse.address());
    return rc;
}
