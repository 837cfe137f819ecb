// Memory over a walk through the whole course: from the main menu, every chapter menu
// entry and every item of every section page is opened once by its button, shown until
// it has painted (and a little longer, for its clips and sounds to start), and closed
// again, with the real media back end and without a sound server.
//
// Prints the resident memory before the walk, the peak during it (VmHWM, reset just
// before the walk through /proc/self/clear_refs) and what stays resident after it.

#include "benchcourse.h"

#include "shell/mainmenu.h"

#include <QFile>

#include <cstdio>

using namespace bench;

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double mb(long kb)
{
    return double(kb) / 1024.0;
}

struct Walker {
    PaintClock &app;
    Course &course;
    int opened = 0;
    int unpainted = 0;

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
            menu->command1()->click(index);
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
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent");
    PaintClock app(argc, argv);
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!haveSampleDisc(disc)) {
        std::printf("bench_walkmemory: TUXELAN_SAMPLE_DISC is not set to a built sample disc; skipped\n");
        return 0;
    }
    Course course(disc);
    course.window.push(std::make_unique<MainMenu>(course.context), {});
    settle(200);

    const long before = statusKb("VmRSS");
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
    settle(300);
    const long peak = statusKb("VmHWM");
    const long after = statusKb("VmRSS");
    std::printf("Memory over the walk through the whole course (%d screens opened and closed in %.1f s%s):\n",
                walker.opened, double(timer.elapsed()) / 1000.0,
                walker.unpainted ? qPrintable(QStringLiteral(", %1 did not paint").arg(walker.unpainted)) : "");
    std::printf("  resident before %.1f MB, peak during the walk %.1f MB%s, resident after %.1f MB\n", mb(before),
                mb(peak), peakReset ? "" : " (peak since start: clear_refs refused)", mb(after));
    return 0;
}
