// Click to the first painted frame of each of the nine viewers, against decoding the
// same pictures with Qt alone.
//
// A click on an item's button of its chapter menu or section page opens the viewer as
// the course does (request fields, createViewer, load, show), with our media player;
// the time ends when a paint of the viewer's stage has gone out (PaintClock: the whole
// window painted and its backing store flushed, under QT_QPA_PLATFORM=offscreen). The
// floor does, with Qt alone, what the first frame needs of the same files: QImageReader
// on each plain picture the viewer read, and for each scrambled one the same read and
// XOR into memory (decoded from memory too when the viewer showed it). Both run side by
// side, item after item, and the medians are compared. For viewers that play a clip the
// first clip frame painted is printed too, for information.
//
// Goal: at most 1.2 times the floor. For profiling: a kind's name as the arguments
// ("dual view") runs that kind alone; BENCH_DETAIL=1 prints each item's figures.

#include "benchcourse.h"
#include "memory/allocator.h"
#include "pictures/picturedecoding.h"

#include "core/scramble.h"
#include "sampledisc/samplekey.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QWindow>

#include <cstdio>
#include <map>

using namespace bench;

namespace {

constexpr int kItemsPerKind = 4;
constexpr int kRounds = 25;
constexpr double kGoal = 1.2;

const std::map<catalog::Target, const char *> kKinds{
    {catalog::Target::Summary, "summary"},
    {catalog::Target::PictureInset, "picture with inset"},
    {catalog::Target::DualView, "dual view"},
    {catalog::Target::PagedPictures, "paged"},
    {catalog::Target::SinglePicture, "single picture"},
    {catalog::Target::PictureClip, "picture with clip"},
    {catalog::Target::Lesson, "lesson"},
    {catalog::Target::Clip, "clip"},
    {catalog::Target::Slides, "slides"},
};

// One file the first frame needs, as Qt alone would handle it.
struct FloorStep {
    QString path;
    bool scrambled = false;
    bool decoded = true;
};

// What the viewer read and wrote, turned into the floor's work: pictures read from
// the disc are decoded; each write on c: descrambled a scrambled file read from the
// disc (the pages are read together first, then written in the order read; a file
// read once may make two working files), and is decoded only if the working file it
// became was read again.
std::vector<FloorStep> floorOf(const std::vector<FileEvent> &log)
{
    std::vector<FloorStep> steps;
    std::map<QString, size_t> writtenFrom;
    std::vector<QString> scrambled; // read from the disc, in order
    size_t nextScrambled = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const FileEvent &event = log[i];
        if (event.drive == QLatin1Char('c') && event.kind == FileEvent::Write && !scrambled.empty()) {
            const QString &source = scrambled[qMin(nextScrambled++, scrambled.size() - 1)];
            writtenFrom[event.hostPath] = steps.size();
            steps.push_back({source, true, false});
        } else if (event.drive == QLatin1Char('d') && event.kind == FileEvent::Read) {
            const QString suffix = QFileInfo(event.hostPath).suffix().toLower();
            if (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp"))
                steps.push_back({event.hostPath, false, true});
            else if (suffix != QLatin1String("avi") && suffix != QLatin1String("wav") && suffix != QLatin1String("mid"))
                scrambled.push_back(event.hostPath);
        } else if (event.drive == QLatin1Char('c') && event.kind == FileEvent::Read) {
            if (const auto it = writtenFrom.find(event.hostPath); it != writtenFrom.end())
                steps[it->second].decoded = true;
        }
    }
    return steps;
}

double runFloor(const std::vector<FloorStep> &steps)
{
    const qint64 start = PaintClock::nowNs();
    for (const FloorStep &step : steps) {
        QImage image;
        if (!step.scrambled) {
            QImageReader reader(step.path);
            reader.setDecideFormatFromContent(true);
            reader.read(&image);
            continue;
        }
        QFile file(step.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        applyScrambleMasks(bytes, sampledisc::kSampleScrambleKey);
        if (step.decoded) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setDecideFormatFromContent(true);
            reader.read(&image);
        }
    }
    return double(PaintClock::nowNs() - start) / 1e6;
}

struct Opened {
    double paintedMs = -1;
    double clipFrameMs = -1;
    double clickMs = -1;
};

// Clicks the item's button on the opener on top and waits for the viewer's first
// painted frame with all its pictures: the viewer is painted at once and its pictures
// as they arrive, so that is the paint after the last picture came (and, when
// `clipToo`, waits for the first paint of a clip frame, which may be the same paint).
Opened openViewer(PaintClock &app, Course &course, const Item &item, bool clipToo)
{
    Screen *opener = course.window.top();
    Opened result;
    PaintMark screen{[&](QWidget *widget) {
        Screen *top = course.window.top();
        return top != opener && top->stage() == widget;
    }};
    PaintMark clip{[&](QWidget *widget) {
        Screen *top = course.window.top();
        auto *box = qobject_cast<PictureBox *>(widget);
        return top != opener && box && !box->videoFrame().isNull() && top->isAncestorOf(box);
    }};
    app.watch({&screen, &clip});
    const qint64 start = PaintClock::nowNs();
    buttonsOf(opener)->click(item.index);
    result.clickMs = double(PaintClock::nowNs() - start) / 1e6;
    if (course.window.top() != opener && app.waitFor(screen, 3000)) {
        qint64 paintedNs = screen.atNs;
        bool painted = true;
        while (painted && PictureDecoding::outstanding() > 0) {
            PaintMark again{[&](QWidget *widget) {
                Screen *top = course.window.top();
                return top != opener && (widget == top || top->isAncestorOf(widget));
            }};
            app.watch({&again, &clip});
            painted = app.waitFor(again, 3000);
            paintedNs = again.atNs;
        }
        result.paintedMs = painted ? double(paintedNs - start) / 1e6 : -1;
        if (clipToo && app.waitFor(clip, 3000))
            result.clipFrameMs = double(clip.atNs - start) / 1e6;
    }
    app.stop();
    return result;
}

void closeViewer(Course &course, Screen *opener)
{
    if (course.window.top() != opener)
        course.window.top()->unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(5);
}

bool playsClip(catalog::Target target)
{
    using catalog::Target;
    return target == Target::DualView || target == Target::PictureClip || target == Target::Lesson
           || target == Target::Clip;
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator(); // as the program does first
    // No sound server unless one is named: opening a sound then fails at once, as in CI.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent");
    PaintClock app(argc, argv);
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!haveSampleDisc(disc)) {
        std::printf("bench_viewerframe: TUXELAN_SAMPLE_DISC is not set to a built sample disc; skipped\n");
        return 0;
    }
    Course course(disc);

    std::map<catalog::Target, std::vector<Item>> byKind;
    for (const Item &item : everyItem())
        if (kKinds.count(item.opens.target))
            byKind[item.opens.target].push_back(item);

    std::printf(
        "Click to the first frame of each viewer painted with its pictures, against decoding them with Qt alone\n"
        "(platform %s, median of %d rounds per item, up to %d items per kind):\n",
        qPrintable(QGuiApplication::platformName()), kRounds, kItemsPerKind);
    // A kind named on the command line ("dual view") runs alone, for profiling.
    const QString only = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    int missed = 0;
    for (const auto &[target, label] : kKinds) {
        if (!only.isEmpty() && only != QLatin1String(label))
            continue;
        std::vector<Item> all = byKind[target];
        // Items spread over the kind's pages.
        std::vector<Item> chosen;
        for (int k = 0; k < kItemsPerKind && k < int(all.size()); ++k)
            chosen.push_back(all[size_t(k) * all.size() / std::min<size_t>(kItemsPerKind, all.size())]);
        double viewerSum = 0, floorSum = 0, clipSum = 0;
        int clipCount = 0, pictures = 0;
        bool failed = false;
        for (const Item &item : chosen) {
            course.window.push(createOpener(course.context, item), {});
            Screen *opener = course.window.top();
            settle();
            // A first opening, noted, tells what the floor has to do; it also warms the caches.
            course.log.clear();
            course.setNoting(true);
            const Opened first = openViewer(app, course, item, false);
            course.setNoting(false);
            closeViewer(course, opener);
            const std::vector<FloorStep> steps = floorOf(course.log);
            pictures += int(std::count_if(steps.begin(), steps.end(), [](const FloorStep &s) { return s.decoded; }));
            runFloor(steps);
            if (first.paintedMs < 0) {
                std::printf("  %s: %s painted nothing within 3 s\n", label, qPrintable(item.label()));
                failed = true;
            }
            std::vector<double> viewerMs, floorMs, clipMs, clickMs;
            for (int round = 0; round < kRounds && !failed; ++round) {
                const Opened opened = openViewer(app, course, item, playsClip(target));
                closeViewer(course, opener);
                viewerMs.push_back(opened.paintedMs);
                clickMs.push_back(opened.clickMs);
                if (opened.clipFrameMs >= 0)
                    clipMs.push_back(opened.clipFrameMs);
                floorMs.push_back(runFloor(steps));
            }
            viewerSum += median(viewerMs);
            if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
                std::printf("    %s: click handled %.2f ms, painted %.2f ms, floor %.2f ms\n", qPrintable(item.label()),
                            median(clickMs), median(viewerMs), median(floorMs));
            floorSum += median(floorMs);
            if (!clipMs.empty()) {
                clipSum += median(clipMs);
                ++clipCount;
            }
            opener->unload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle(5);
        }
        const int n = int(chosen.size());
        const double ratio = floorSum > 0 ? viewerSum / floorSum : 0;
        const bool met = !failed && ratio <= kGoal;
        missed += !met;
        std::printf("  %-18s %d items, %4.1f pictures each: painted %6.2f ms, Qt floor %6.2f ms, ratio %.2f"
                    " (goal <= %.1f) %s",
                    label, n, double(pictures) / std::max(n, 1), viewerSum / std::max(n, 1),
                    floorSum / std::max(n, 1), ratio, kGoal, met ? "met" : "MISSED");
        if (clipCount > 0)
            std::printf("; first clip frame %.1f ms", clipSum / clipCount);
        std::printf("\n");
    }
    std::printf("  %d of %d viewer kinds within the goal\n", int(kKinds.size()) - missed, int(kKinds.size()));
    return 0;
}
