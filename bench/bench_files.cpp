// Working files and path lookups: DescrambleFile against a plain copy of the same
// file, and resolving path tails on the sample disc (cold index, then warm).

#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "memory/allocator.h"
#include "disc/directoryroot.h"
#include "sampledisc/filelist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tuxelan;

namespace {

// Times each run of `work` on its own, so one slow run shifts the median little. `rounds` must be
// at least 1, since the middle sample is read without a check; 200 rounds give index 100, the
// 101st smallest.
double medianMicroseconds(int rounds, const std::function<void()> &work)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator(); // as the program does first
    QCoreApplication app(argc, argv);
    // Both directories outlive the drive map and the services declared after them, and are removed
    // when main returns.
    QTemporaryDir disc, work;
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(disc.path()));
    drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work.path(), true));
    FileServices files(drives);
    Descrambler descrambler(files, 0x3C96);

    std::printf("DescrambleFile against a plain copy of the same file (median of 200 runs)\n");
    for (const int size : {20 * 1024, 200 * 1024, 1024 * 1024}) {
        // Left uninitialized because the loop below writes every byte. The generator is seeded
        // with the size, so each run of the benchmark measures the same contents.
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator random(size);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(random.bounded(256));
        QFile file(disc.path() + QStringLiteral("/item.song"));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // Closing flushes what QFile still buffers; the timed calls read the file by its path and
        // need all of it on disk.
        file.close();
        const double descramble = medianMicroseconds(200, [&] {
            descrambler.DescrambleFile(QStringLiteral("d:\\item.song"), QStringLiteral("c:\\01.jpg"));
        });
        // Reads the same source as the descrambling but writes to a target of its own, so neither
        // measurement replaces the other's output.
        const double copy = medianMicroseconds(200, [&] {
            files.copy(QStringLiteral("d:\\item.song"), QStringLiteral("c:\\02.jpg"));
        });
        std::printf("  %7d bytes: descramble %8.1f us, copy %8.1f us, ratio %.2f\n", size, descramble, copy,
                    descramble / copy);
    }

    const QString sample = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    // Only a disc directory holding the .complete marker is used. Otherwise the run ends here with
    // exit code 0, the descrambling figures already printed.
    if (sample.isEmpty() || !QFile::exists(sample + QStringLiteral("/.complete"))) {
        std::printf("TUXELAN_SAMPLE_DISC is not set to a built sample disc; skipping the lookups\n");
        return 0;
    }
    const auto list = sampledisc::FileList::load();
    QStringList tails;
    for (const auto &entry : list.entries())
        tails.append(QStringLiteral("d:\\") + entry.programPath);
    // Repeats the list by doubling until it has at least 1000 tails, then cuts it to exactly 1000:
    // 300 entries grow to 600, then 1200, then lose the last 200. It needs at least one entry, as
    // doubling an empty list never gets there.
    while (tails.size() < 1000)
        tails += tails;
    tails = tails.mid(0, 1000);

    std::printf("Resolving 1000 path tails on the sample disc (%lld files listed)\n", qlonglong(list.entries().size()));
    for (const bool warm : {false, true}) {
        std::vector<double> samples;
        for (int round = 0; round < 20; ++round) {
            // The map, root and services are new in every round, so nothing they remember carries
            // over from the round before. The operating system's own file cache does stay, in the
            // cold rounds too.
            DriveMap sampleDrives;
            auto root = std::make_shared<DirectoryRoot>(sample);
            sampleDrives.map(QLatin1Char('d'), root);
            FileServices sampleFiles(sampleDrives);
            // Looks up every tail once before the timer starts, so the timed pass below is the
            // second over the same objects. In a cold round the timed pass is the first.
            if (warm)
                for (const QString &tail : std::as_const(tails))
                    sampleFiles.exists(tail);
            QElapsedTimer timer;
            timer.start();
            int present = 0;
            for (const QString &tail : std::as_const(tails))
                present += sampleFiles.exists(tail) == Presence::Present;
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Every tail comes from the disc's own file list, so all should be found. A shortfall
            // means the time printed covers failed lookups as well.
            if (present != tails.size())
                std::printf("  warning: only %d of %lld tails found\n", present, qlonglong(tails.size()));
        }
        std::sort(samples.begin(), samples.end());
        // With 1000 tails, the milliseconds for the whole pass and the microseconds per tail are
        // the same number: 5 ms is 5 us each.
        std::printf("  %s index: %.2f ms (median of 20), %.2f us per tail\n", warm ? "warm" : "cold",
                    samples[samples.size() / 2], samples[samples.size() / 2] * 1000.0 / tails.size());
    }
    return 0;
}
