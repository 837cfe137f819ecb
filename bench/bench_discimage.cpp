// Opening a dual-view item (Frm0302's items) from the sample disc's ISO image
// against opening it from the same disc as a directory: click to the small clip's
// first frame, with the real media back end. Prints both medians and their ratio.

#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "memory/allocator.h"
#include "widgets/appwindow.h"
#include "disc/directoryroot.h"
#include "disc/imageroot.h"
#include "media/module/linkedmediabackend.h"
#include "widgets/picturebox.h"
#include "widgets/screen.h"
#include "sampledisc/samplekey.h"
#include "shell/coursegraph.h"
#include "viewers/viewerfactory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tuxelan;

namespace {

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values, not their mean: 32 samples give index 16, the 17th smallest. An
// empty list gives 0.
double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Milliseconds from the click to the first frame of view B's clip, per item.
std::vector<double> openItems(std::shared_ptr<DiscRoot> disc, int rounds)
{
    // Declared before the course, so it is destroyed after it: the directory behind drive c exists
    // as long as anything in the course can write there.
    QTemporaryDir work;
    DriveMap drives;
    drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work.path(), true));
    drives.map(QLatin1Char('d'), std::move(disc));
    // Takes the drive map over, so both drives have to be mapped before this line.
    CourseGraph course(std::move(drives), std::make_unique<LinkedMediaBackend>(), sampledisc::kSampleScrambleKey);
    course.state().DiscDrive = QStringLiteral("d");
    ViewerRequest &request = course.request();
    ScreenContext &context = course.context();
    AppWindow &window = course.window();
    window.resize(1024, 768);
    window.show();

    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        // Walks through items 01 to 16 and starts over: round 0 gives "01", round 15 gives "16",
        // round 16 gives "01" again. 32 rounds open each item twice.
        const QString item = QStringLiteral("%1").arg(round % 16 + 1, 2, 10, QLatin1Char('0'));
        request.PictureA1 = QStringLiteral("d:\\temp\\disk3\\map\\2a\\%1.song").arg(item);
        request.PictureA2 = QStringLiteral("d:\\temp\\disk3\\map\\2a\\%1b.song").arg(item);
        request.PictureB1 = QStringLiteral("d:\\temp\\disk3\\map\\2b\\%1.song").arg(item);
        request.PictureB2 = QStringLiteral("d:\\temp\\disk3\\map\\2b\\%1b.song").arg(item);
        request.VideoA = QStringLiteral("d:\\temp\\disk3\\avi\\2a\\%1.avi").arg(item);
        request.VideoB = QStringLiteral("d:\\temp\\disk3\\avi\\2b\\%1.avi").arg(item);
        QElapsedTimer timer;
        timer.start();
        // The request's paths are filled in before the timer starts, while creating the viewer and
        // showing it fall inside the measured time.
        window.push(createViewer(catalog::Target::DualView, context), {});
        Screen *viewer = window.top();
        auto *clip = viewer->findChild<PictureBox *>(QStringLiteral("Picture4"));
        // The clip's frame can only arrive while events are processed, so the wait pumps the event
        // loop. It gives up after 3 s, and such a round still adds its elapsed time to the
        // samples.
        while (clip && clip->videoFrame().isNull() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Unloading comes after the sample is taken, and the events it leaves pending are run
        // here, so that neither counts towards this round or the next.
        viewer->unload();
        QCoreApplication::processEvents();
    }
    return samples;
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator(); // as the program does first
    // An address already in the environment is kept; otherwise the variable names a socket that is
    // not there, so no sound server is reached. Set before the application and the media back end
    // exist, so they see the final value.
    qputenv("PULSE_SERVER", qgetenv("PULSE_SERVER").isEmpty() ? "unix:/nonexistent" : qgetenv("PULSE_SERVER"));
    QApplication app(argc, argv);
    const QString directory = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    const QString imagePath = directory + QStringLiteral(".iso");
    QString error;
    auto image = ImageRoot::open(imagePath, &error);
    // A missing image skips the benchmark with exit code 0, so a machine without the image does
    // not report a failure.
    if (!image) {
        std::printf("bench_discimage: no sample disc image (%s); build it with xorriso installed\n", qPrintable(error));
        return 0;
    }
    constexpr int kRounds = 32;
    openItems(std::make_shared<DirectoryRoot>(directory), 4); // warm the page cache for both
    openItems(image, 4);
    const double fromDirectory = medianMs(openItems(std::make_shared<DirectoryRoot>(directory), kRounds));
    const double fromImage = medianMs(openItems(image, kRounds));
    std::printf("Opening a dual-view item, click to the first frame (median of %d):\n", kRounds);
    // A ratio above 1 means the image is slower: 30 ms against 25 ms prints 1.20.
    std::printf("  directory %.1f ms, image %.1f ms, ratio image/directory %.2f\n", fromDirectory, fromImage,
                fromImage / fromDirectory);
    return 0;
}
