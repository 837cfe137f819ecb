// Start-up of the real tuxelan binary on the sample disc to the splash's first painted
// frame, against a minimal Qt program that shows the same splash picture full screen
// the same way (bench/minimalsplash.cpp).
//
// Both run under a private Xvfb with the xcb platform, one after the other, many times.
// The moment of the first frame comes from paintprobe, a small library preloaded into
// both programs that notes when a process first hands window pixels to the X server
// (MIT-SHM or plain image requests) and writes the time into a FIFO the benchmark
// waits on. Nothing in the program is changed for it; the time runs from just before
// the process is started. Without a sound server, as in CI.
//
// Goal: at most 1.05 times the minimal program.

#include "benchcourse.h"
#include "support/testdisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRounds = 25;
constexpr double kGoal = 1.05;

struct Run {
    double ms = -1;
    QString put; // what the first frame was: "shm 1024x768"
};

// Starts `program`, waits for its first painted frame (at most 20 s), then stops it.
Run firstFrame(const QString &program, const QStringList &arguments, QProcessEnvironment environment,
               const QString &fifo)
{
    Run run;
    ::unlink(QFile::encodeName(fifo).constData());
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return run;
    // Opened for reading without waiting, so that the probe's open for writing succeeds.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    environment.insert(QStringLiteral("TUXELAN_PAINT_PROBE"), fifo);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 startNs = PaintClock::nowNs();
    process.start(program, arguments);
    QByteArray line;
    QDeadlineTimer deadline(20000);
    while (!line.contains('\n') && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0 && (waiting.revents & POLLIN)) {
            char buffer[256];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                line.append(buffer, got);
        }
    }
    ::close(fd);
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() == 3) {
        run.ms = double(fields[0].toLongLong() - startNs) / 1e6;
        run.put = QString::fromLatin1(fields[1] + ' ' + fields[2]);
    }
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!haveSampleDisc(disc)) {
        std::printf("bench_startup: TUXELAN_SAMPLE_DISC is not set to a built sample disc; skipped\n");
        return 0;
    }
    tuxelan::testing::TestDisplay display;
    if (!display.start()) {
        std::printf("bench_startup: Xvfb is missing or did not start; skipped\n");
        return 0;
    }
    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("c"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TUXELAN_PAINT_PROBE_LIBRARY));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    const QString fifo = work.path() + QStringLiteral("/painted");

    const QString tuxelan = QStringLiteral(TUXELAN_BINARY);
    const QStringList tuxelanArguments{QStringLiteral("--disc"), disc, QStringLiteral("--drive"),
                                       QStringLiteral("c=") + work.path() + QStringLiteral("/c")};
    const QString minimal = QStringLiteral(TUXELAN_MINIMAL_SPLASH);
    const QStringList minimalArguments{disc + QStringLiteral("/temp/star.jpg")};

    // The first runs fill the page cache; then the two programs take turns.
    for (int i = 0; i < 2; ++i) {
        const Run a = firstFrame(tuxelan, tuxelanArguments, environment, fifo);
        const Run b = firstFrame(minimal, minimalArguments, environment, fifo);
        if (a.ms < 0 || b.ms < 0) {
            std::printf("bench_startup: no painted frame seen (tuxelan %s, minimal %s); skipped\n",
                        a.ms < 0 ? "none" : "ok", b.ms < 0 ? "none" : "ok");
            return 0;
        }
    }
    std::vector<double> ours, reference;
    QString ourPut, referencePut;
    for (int round = 0; round < kRounds; ++round) {
        const Run a = firstFrame(tuxelan, tuxelanArguments, environment, fifo);
        const Run b = firstFrame(minimal, minimalArguments, environment, fifo);
        if (a.ms < 0 || b.ms < 0) {
            std::printf("bench_startup: no painted frame within 20 s (tuxelan %.1f ms, minimal %.1f ms)\n", a.ms, b.ms);
            return 0;
        }
        ours.push_back(a.ms);
        reference.push_back(b.ms);
        ourPut = a.put;
        referencePut = b.put;
    }
    const double ratio = median(ours) / median(reference);
    std::printf("Start-up to the splash's first painted frame (Xvfb, xcb, median of %d runs each):\n", kRounds);
    std::printf("  tuxelan %.1f ms (first frame %s), minimal Qt window %.1f ms (%s), ratio %.2f (goal <= %.2f) %s\n",
                median(ours), qPrintable(ourPut), median(reference), qPrintable(referencePut), ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return 0;
}
