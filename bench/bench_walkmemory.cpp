// Memory over a walk through the whole course: from the main menu, every chapter menu
// entry and every item of every section page is opened once by its button, shown until
// it has painted (and a little longer, for its clips and sounds to start), and closed
// again, with the media module the program loads and without a sound server. The
// benchmark is linked as the program is, so that what is resident is the program's.
//
// Prints the resident memory before the walk, the peak during it (VmHWM, reset just
// before the walk through /proc/self/clear_refs) and what stays resident after it.
//
// Side by side with them, in the same run and on the same private X server (xcb;
// offscreen when Xvfb is missing): the minimal Qt window of bench_startup
// (bench/minimalsplash.cpp) once it has painted, and the real tuxelan binary on the
// sample disc once it has reached the main menu and its music plays. Each comes with a
// breakdown of its resident memory by kind of mapping (/proc/PID/smaps).
//
// The program decodes its media in decoding processes of its own: what they hold of
// their own counts with the program's resident memory, at the main menu and over the
// walk (their libraries are the program's, or shared among them and counted once).
// (Not PSS: it divides shared pages among every process that maps them, the benchmark's
// own and the X server's included, which makes the minimal window look half its size.)
//
// Goals: the program at the main menu with the music at most 1.5 times the minimal
// window, and with its decoding processes at most 1.6 times; the peak over the walk at
// most twice the minimal window, with the decoding processes too;
// back within 5 MB of the main menu's figure after the walk.

#include "benchcourse.h"
#include "memory/allocator.h"
#include "processmemory.h"
#include "programmodule.h"
#include "support/testdisplay.h"

#include "shell/mainmenu.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

namespace {

constexpr double kMainMenuGoal = 1.5;
constexpr double kPeakGoal = 2.0;
constexpr double kWithDecodersGoal = 1.6;
constexpr double kAfterGoalMb = 5.0;

long statusKb(const char *field)
{
    return statusField(QStringLiteral("self"), field);
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// What a program started on its own had resident once it was where it was wanted.
struct ChildMemory {
    long rss = -1;
    long withDecoders = -1; // with its decoding processes
    int processes = 0; // itself and its decoding processes
    std::vector<Mapping> maps;
};

// True when the process holds open a file whose name ends in one of `tails` (any case).
bool holdsOpen(qint64 pid, const QStringList &tails)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        for (const QString &tail : tails)
            if (target.endsWith(tail, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

// Starts `program`, waits until `ready` holds for it (at most `timeoutMs`) and its
// resident memory has stayed the same for a moment, measures it and stops it.
ChildMemory measureChild(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         const std::function<bool(qint64)> &ready, int timeoutMs)
{
    ChildMemory memory;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return memory;
    const qint64 pid = process.processId();
    const QString id = QString::number(pid);
    QDeadlineTimer deadline(timeoutMs);
    bool reached = false;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        if (ready(pid)) {
            reached = true;
            break;
        }
        process.waitForFinished(50);
    }
    if (reached) {
        // Steady: the same figure over 500 ms, after a second for it to settle.
        process.waitForFinished(1000);
        long last = statusField(id, "VmRSS");
        for (int i = 0; i < 20 && process.state() == QProcess::Running; ++i) {
            process.waitForFinished(500);
            const long now = statusField(id, "VmRSS");
            if (now == last)
                break;
            last = now;
        }
        if (ready(pid) && process.state() == QProcess::Running) {
            memory.maps = readSmaps(id);
            memory.rss = statusField(id, "VmRSS");
            memory.withDecoders = familyKb(id, &memory.processes);
        }
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
    return memory;
}

struct Walker {
    PaintClock &app;
    Course &course;
    int opened = 0;
    int unpainted = 0;
    // The mappings when the most was resident with a screen open.
    long mostKb = 0;
    std::vector<Mapping> mostMaps{};
    // The most the walk and its decoding processes held together.
    long mostFamilyKb = 0;
    int mostFamilyProcesses = 0;

    // Clicks button `index` of the screen on top, waits until what it opened has
    // painted, runs `inside` on it, then closes it.
    void open(int index, const std::function<void(Screen *)> &inside = {})
    {
        Screen *opener = course.window.top();
        PaintMark painted{[&](QWidget *widget) {
            Screen *top = course.window.top();
            return top != opener && top->stage() == widget;
        }};
        app.watch({&painted});
        if (auto *buttons = buttonsOf(opener))
            buttons->click(index);
        else if (auto *menu = qobject_cast<MainMenu *>(opener))
            menu->buttons()->click(index);
        Screen *screen = course.window.top();
        if (screen == opener) {
            app.stop();
            return;
        }
        ++opened;
        if (!app.waitFor(painted, 3000))
            ++unpainted;
        app.stop();
        settle(30);
        if (const long now = statusKb("VmRSS"); now > mostKb) {
            mostKb = now;
            mostMaps = readSmaps(QStringLiteral("self"));
        }
        int processes = 0;
        if (const long family = familyKb(QString::number(QCoreApplication::applicationPid()), &processes);
            family > mostFamilyKb) {
            mostFamilyKb = family;
            mostFamilyProcesses = processes;
        }
        if (inside)
            inside(screen);
        if (course.window.top() == screen)
            screen->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(5);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator(); // as the program does first
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent");
    // The walk and the two programs measured beside it run on one private X server.
    tuxelan::testing::TestDisplay display;
    const bool onX = display.start();
    if (onX) {
        qputenv("DISPLAY", display.name().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    PaintClock app(argc, argv);
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!haveSampleDisc(disc)) {
        std::printf("bench_walkmemory: TUXELAN_SAMPLE_DISC is not set to a built sample disc; skipped\n");
        return 0;
    }

    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("c"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + QStringLiteral("/config"));
    const auto always = [](qint64) { return true; };
    const ChildMemory minimal = measureChild(QStringLiteral(TUXELAN_MINIMAL_SPLASH),
                                             {disc + QStringLiteral("/temp/star.jpg")}, environment, always, 5000);
    // At the main menu: the music is open, the splash video and the narration are not.
    const auto atMainMenu = [](qint64 pid) {
        return holdsOpen(pid, {QStringLiteral("/wave/mm.wav")})
               && !holdsOpen(pid, {QStringLiteral("/star.avi"), QStringLiteral("/NRTY.wav")});
    };
    const ChildMemory program = measureChild(
        QStringLiteral(TUXELAN_BINARY),
        {QStringLiteral("--disc"), disc, QStringLiteral("--drive"), QStringLiteral("c=") + work.path() + QStringLiteral("/c")},
        environment, atMainMenu, 30000);

    auto media = loadProgramsMediaModule();
    if (!media)
        return 1;
    Course course(disc, std::move(media));
    course.window.push(std::make_unique<MainMenu>(course.context), {});
    settle(1000);

    const long before = statusKb("VmRSS");
    const std::vector<Mapping> beforeMaps = readSmaps(QStringLiteral("self"));
    const bool peakReset = resetPeak();
    QElapsedTimer timer;
    timer.start();
    Walker walker{app, course};
    for (int chapter = 1; chapter <= 8; ++chapter) {
        walker.open(chapter - 1, [&](Screen *menu) {
            const auto &entries = catalog::chapterMenu(chapter).buttons;
            for (int i = 0; i < entries.size(); ++i) {
                walker.open(i, [&](Screen *page) {
                    if (entries.at(i).opens.target != catalog::Target::SectionPage)
                        return;
                    const catalog::SectionPage *table = catalog::sectionPage(page->name());
                    for (int k = 0; table && k < table->buttons.size(); ++k)
                        walker.open(k);
                });
                if (course.window.top() != menu)
                    break;
            }
        });
    }
    settle(1000);
    const long peak = statusKb("VmHWM");
    const long after = statusKb("VmRSS");
    const std::vector<Mapping> afterMaps = readSmaps(QStringLiteral("self"));

    std::printf("Resident memory (%s; without a sound server):\n", onX ? "Xvfb, xcb" : "offscreen: Xvfb is missing");
    if (minimal.rss > 0 && program.rss > 0) {
        const double ratio = double(program.rss) / double(minimal.rss);
        std::printf("  tuxelan at the main menu with the music %.1f MB, minimal Qt window %.1f MB, ratio %.2f"
                    " (goal <= %.1f) %s\n",
                    mb(program.rss), mb(minimal.rss), ratio, kMainMenuGoal, ratio <= kMainMenuGoal ? "met" : "MISSED");
        if (program.withDecoders > 0) {
            const double family = double(program.withDecoders) / double(minimal.rss);
            std::printf("  with its %d decoding processes %.1f MB, ratio %.2f (goal <= %.1f) %s\n",
                        program.processes - 1, mb(program.withDecoders), family, kWithDecodersGoal,
                        family <= kWithDecodersGoal ? "met" : "MISSED");
        }
    } else {
        std::printf("  tuxelan at the main menu %s, minimal Qt window %s: not measured\n",
                    program.rss > 0 ? "measured" : "not reached", minimal.rss > 0 ? "measured" : "not shown");
    }
    std::printf("  the walk through the whole course (%d screens opened and closed in %.1f s%s), in process:\n",
                walker.opened, double(timer.elapsed()) / 1000.0,
                walker.unpainted ? qPrintable(QStringLiteral(", %1 did not paint").arg(walker.unpainted)) : "");
    std::printf("    at the main menu with the music before it %.1f MB, resident after it %.1f MB (%+.1f MB, goal <= %.0f) %s\n",
                mb(before), mb(after), mb(after - before), kAfterGoalMb,
                mb(after - before) <= kAfterGoalMb ? "met" : "MISSED");
    if (minimal.rss > 0) {
        const double ratio = double(peak) / double(minimal.rss);
        std::printf("    peak during the walk %.1f MB%s, %.2f times the minimal window (goal <= %.1f) %s\n", mb(peak),
                    peakReset ? "" : " (since start: clear_refs refused)", ratio, kPeakGoal,
                    ratio <= kPeakGoal ? "met" : "MISSED");
        if (walker.mostFamilyKb > 0) {
            const double family = double(walker.mostFamilyKb) / double(minimal.rss);
            std::printf("    peak with its decoding processes (%d of them) %.1f MB, %.2f times the minimal window"
                        " (goal <= %.1f) %s\n",
                        walker.mostFamilyProcesses - 1, mb(walker.mostFamilyKb), family, kPeakGoal,
                        family <= kPeakGoal ? "met" : "MISSED");
        }
    } else {
        std::printf("    peak during the walk %.1f MB\n", mb(peak));
    }
    std::printf("  where it goes (resident, MB):\n");
    const MemoryBreakdown reference = breakDown(minimal.maps);
    if (minimal.rss > 0)
        printBreakdown("minimal Qt window", reference);
    if (program.rss > 0) {
        printBreakdown("tuxelan at the main menu", breakDown(program.maps));
        int count = 0;
        const long extra = extraLibraries(program.maps, reference, &count);
        std::printf("    %-24s %6.1f MB in %d libraries the minimal window does not load\n", "", mb(extra), count);
    }
    printBreakdown("walk: before", breakDown(beforeMaps));
    printBreakdown("walk: at its most", breakDown(walker.mostMaps));
    printBreakdown("walk: after", breakDown(afterMaps));
    return 0;
}
