// The course read from its disc image through a model of a real drive
// (tests/support/drivemodel.h), at 24x and at 8x: each step of a walk from the start
// to a dual view, its time against the drive's lower bound for the sectors it read,
// the bytes served against the distinct bytes, the seeks; then the rest of a short
// walk back and forth, and a stay on the main menu with its music, where the drive
// should go idle.
//
// Goals: every step within 1.5 times its lower bound; start to the splash within 1 s
// at 24x; over the run, bytes served within 1.1 times the distinct bytes; on the main
// menu, at least 30 s of every 40 s without a read.

#include "benchcourse.h"
#include "support/drivemodel.h"

#include "shell/mainmenu.h"
#include "shell/splashscreen.h"
#include "viewers/dualviewviewer.h"

#include "memory/allocator.h"
#include "pictures/picturedecoding.h"
#include "sandbox/decoderprocess.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace tuxelan;
using tuxelan::testing::DriveModel;

namespace {

bool within(QWidget *widget, Screen *screen) { return widget == screen || screen->isAncestorOf(widget); }

struct Step {
    const char *name;
    double seconds = 0;
    DriveModel::Figures figures;
};

void printStep(const Step &step)
{
    const auto &f = step.figures;
    // A step that reads nothing new has no bound to be measured against.
    const QByteArray ratio = f.lowerBound > 0 ? QByteArray::number(step.seconds / f.lowerBound, 'f', 2) : QByteArray("-");
    std::printf("  %-44s %7.2f s  bound %6.2f s  ratio %5s  | %5d reads %4d seeks  served %6.2f MB  fresh %6.2f MB"
                "  again %6.2f MB\n",
                step.name, step.seconds, f.lowerBound, ratio.constData(), f.reads, f.seeks, double(f.served) / 1e6,
                double(f.fresh) / 1e6, double(f.again) / 1e6);
}

class Walk {
public:
    Walk(bench::PaintClock &app, const QString &image, double rate) : m_app(app), m_image(image), m_rate(rate) {}

    // Runs `act`, which shows a screen, and waits for that screen to be painted with
    // all its pictures: a screen is painted at once, its pictures as they arrive.
    Screen *step(const char *name, const std::function<Screen *()> &act, int timeoutMs = 120000)
    {
        const int from = m_model ? m_model->readCount() : 0;
        QElapsedTimer timer;
        timer.start();
        const qint64 startNs = bench::PaintClock::nowNs();
        Screen *screen = act();
        bench::PaintMark mark{[screen](QWidget *w) { return within(w, screen); }};
        m_app.watch({&mark});
        bool painted = m_app.waitFor(mark, timeoutMs);
        m_app.stop();
        const qint64 shownNs = mark.atNs;
        while (painted && PictureDecoding::outstanding() > 0) {
            mark = bench::PaintMark{[screen](QWidget *w) { return within(w, screen); }};
            m_app.watch({&mark});
            painted = m_app.waitFor(mark, timeoutMs);
            m_app.stop();
        }
        if (painted && mark.atNs != shownNs)
            std::printf("    (shown after %.2f s, its pictures in after %.2f s)\n", double(shownNs - startNs) / 1e9,
                        double(mark.atNs - startNs) / 1e9);
        Step step{name, 0, {}};
        step.seconds = painted ? double(mark.atNs - startNs) / 1e9 : double(timer.nsecsElapsed()) / 1e9;
        // Reads that began before the paint went out belong to the step.
        const auto log = m_model->log();
        int to = from;
        const auto paintedAt = DriveModel::Clock::now() - std::chrono::nanoseconds(bench::PaintClock::nowNs() - mark.atNs);
        while (to < int(log.size()) && (!painted || log[size_t(to)].start <= paintedAt))
            ++to;
        step.figures = m_model->figures(from, to);
        printStep(step);
        if (qEnvironmentVariableIsSet("TUXELAN_BENCH_READS"))
            for (int i = from; i < to; ++i)
                std::printf("      read %8lld +%5lld%s at %.3f s\n", log[size_t(i)].first, log[size_t(i)].count,
                            log[size_t(i)].seek ? " seek" : "",
                            std::chrono::duration<double>(log[size_t(i)].start.time_since_epoch()).count()
                                - double(startNs) / 1e9);
        if (!painted)
            std::printf("    (not painted within %d ms)\n", timeoutMs);
        m_steps.push_back(step);
        return screen;
    }

    void run(bool stayOnMainMenu)
    {
        QTemporaryDir work;
        std::unique_ptr<CourseGraph> course;
        Screen *splash = step("start -> splash shown", [&]() -> Screen * {
            QString error;
            auto disc = DriveModel::openImage(m_image, m_rate, &m_model, &error);
            if (!disc)
                qFatal("cannot open %s: %s", qPrintable(m_image), qPrintable(error));
            DriveMap drives;
            drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work.path(), true));
            drives.map(QLatin1Char('d'), disc);
            course = std::make_unique<CourseGraph>(std::move(drives), std::make_unique<LinkedMediaBackend>(),
                                                   sampledisc::kSampleScrambleKey);
            course->state().DiscDrive = QStringLiteral("d");
            course->window().resize(1024, 768);
            course->window().show();
            course->window().push(std::make_unique<SplashScreen>(course->context()), {});
            return course->window().top();
        });
        AppWindow &window = course->window();
        ScreenContext &context = course->context();
        bench::settle(300);
        step("intro -> main menu", [&] {
            splash->unload();
            window.push(std::make_unique<MainMenu>(context), {});
            return window.top();
        });
        bench::settle(300);
        Screen *chapter = step("main menu -> chapter 3 menu", [&] {
            window.push(createChapterMenu(context, 3), {});
            return window.top();
        });
        bench::settle(300);
        Screen *page = step("chapter 3 -> section page with 16 thumbnails", [&] {
            window.push(createSectionPage(context, QStringLiteral("Frm0302")), {});
            return window.top();
        });
        bench::settle(300);
        Screen *viewer = step("thumbnail -> dual view shown", [&] {
            bench::buttonsOf(page)->click(0);
            return window.top();
        });
        const int tableEnd = m_model->readCount();
        bench::settle(1500);
        // Back and forth, as a user looks around.
        viewer = step("  dual view -> back, another thumbnail", [&] {
            viewer->unload();
            bench::settle(50);
            bench::buttonsOf(page)->click(1);
            return window.top();
        });
        bench::settle(1500);
        step("  back to chapter 3, the page again", [&] {
            viewer->unload();
            page->unload();
            bench::settle(50);
            window.push(createSectionPage(context, QStringLiteral("Frm0302")), {});
            return window.top();
        });
        // Back to the main menu, which is painted already.
        window.top()->unload();
        chapter->unload();
        bench::settle(1000);
        const DriveModel::Figures table = m_model->figures(0, tableEnd);
        const DriveModel::Figures all = m_model->figures();
        std::printf("  table: served %.2f MB for %.2f MB distinct (%.2fx), %d seeks; run: served %.2f MB for %.2f MB"
                    " distinct (%.2fx), %d seeks\n",
                    double(table.served) / 1e6, double(table.fresh) / 1e6, double(table.served) / double(qMax<qint64>(1, table.fresh)),
                    table.seeks, double(all.served) / 1e6, double(all.fresh) / 1e6,
                    double(all.served) / double(qMax<qint64>(1, all.fresh)), all.seeks);
        if (stayOnMainMenu) {
            constexpr int kStaySeconds = 40;
            const auto start = DriveModel::Clock::now();
            const int from = m_model->readCount();
            bench::settle(kStaySeconds * 1000);
            const auto end = DriveModel::Clock::now();
            const auto log = m_model->log();
            double longest = 0;
            auto last = start;
            int reads = 0;
            for (size_t i = size_t(from); i < log.size(); ++i) {
                longest = qMax(longest, std::chrono::duration<double>(log[i].start - last).count());
                last = log[i].end;
                ++reads;
            }
            longest = qMax(longest, std::chrono::duration<double>(end - last).count());
            std::printf("  %d s on the main menu with the music: %d reads, longest stretch without a read %.1f s (goal >= 30)\n",
                        kStaySeconds, reads, longest);
        }
        window.closeAll();
        bench::settle(100);
        course.reset();
    }

private:
    bench::PaintClock &m_app;
    QString m_image;
    double m_rate;
    std::shared_ptr<DriveModel> m_model;
    std::vector<Step> m_steps;
};

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each step as it is measured
    qputenv("PULSE_SERVER", qgetenv("PULSE_SERVER").isEmpty() ? "unix:/nonexistent" : qgetenv("PULSE_SERVER"));
    bench::PaintClock app(argc, argv);
    // As the program does as it starts: the decoding process comes up beside the
    // disc's first reads.
    DecoderProcess::prestart();
    const QString image = qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral(".iso");
    if (!QFile::exists(image)) {
        std::printf("bench_discdrive: no sample disc image at %s; build it with xorriso installed\n", qPrintable(image));
        return 0;
    }
    const bool stay = qEnvironmentVariableIntValue("TUXELAN_BENCH_NO_IDLE") == 0;
    for (const auto &[label, rate] : {std::pair{"24x (3.6 MB/s)", DriveModel::k24x}, std::pair{"8x (1.2 MB/s)", DriveModel::k8x}}) {
        std::printf("The sample disc's image on a %s drive model (goal: each step <= 1.5x its bound):\n", label);
        Walk walk(app, image, rate);
        walk.run(stay && rate == DriveModel::k24x);
    }
    return 0;
}
