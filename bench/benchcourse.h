#pragma once

// What the benchmarks that drive the course's screens share: the course on the sample
// disc with the real media back end, every item a menu or page opens, a note of the
// files the screens open, and a way to know when a screen has really been painted.

#include "catalog/catalog.h"
#include "core/drivemap.h"
#include "widgets/appwindow.h"
#include "widgets/buttonarray.h"
#include "disc/directoryroot.h"
#include "media/module/linkedmediabackend.h"
#include "widgets/picturebox.h"
#include "widgets/screen.h"
#include "pages/chaptermenu.h"
#include "pages/pagefactory.h"
#include "pages/sectionpage.h"
#include "sampledisc/samplekey.h"
#include "shell/coursegraph.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

using namespace tuxelan;

inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A file a screen opened or wrote, with the host path it stands for.
struct FileEvent {
    enum Kind { Read, Write } kind;
    QChar drive;
    QString hostPath;
};

// A directory drive that notes what is read and written on it, so that a benchmark
// can do the same work with Qt alone afterwards.
class NotingRoot : public DiscRoot {
public:
    NotingRoot(QChar drive, const QString &directory, bool writable, std::vector<FileEvent> &log)
        : m_drive(drive), m_inner(directory, writable), m_log(log)
    {
    }
    QString describe() const override { return m_inner.describe(); }
    Presence probe(const QStringList &components) override { return m_inner.probe(components); }
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override
    {
        if (m_noting)
            m_log.push_back({FileEvent::Read, m_drive, m_inner.resolve(components)});
        return m_inner.openRead(components);
    }
    bool writeFile(const QStringList &components, const QByteArray &bytes) override
    {
        const bool ok = m_inner.writeFile(components, bytes);
        if (m_noting)
            m_log.push_back({FileEvent::Write, m_drive, m_inner.resolve(components)});
        return ok;
    }
    bool remove(const QStringList &components) override { return m_inner.remove(components); }
    void setNoting(bool noting) { m_noting = noting; }

private:
    QChar m_drive;
    DirectoryRoot m_inner;
    std::vector<FileEvent> &m_log;
    bool m_noting = false;
};

// The course on the sample disc, as the program sets it up, with our media player:
// by default the playback engines linked into the benchmark, or `media`.
struct Course {
    explicit Course(const QString &discDirectory, QSize screen = QSize(1024, 768))
        : Course(discDirectory, std::make_unique<LinkedMediaBackend>(), screen)
    {
    }
    Course(const QString &discDirectory, std::unique_ptr<MediaBackend> media, QSize screen = QSize(1024, 768))
        : course(DriveMap(), std::move(media), sampledisc::kSampleScrambleKey)
    {
        c = std::make_shared<NotingRoot>(QLatin1Char('c'), work.path(), true, log);
        d = std::make_shared<NotingRoot>(QLatin1Char('d'), discDirectory, false, log);
        course.drives().map(QLatin1Char('c'), c);
        course.drives().map(QLatin1Char('d'), d);
        state.DiscDrive = QStringLiteral("d");
        window.resize(screen);
        window.show();
    }
    void setNoting(bool noting)
    {
        c->setNoting(noting);
        d->setNoting(noting);
    }

    QTemporaryDir work;
    std::vector<FileEvent> log;
    std::shared_ptr<NotingRoot> c, d;
    tuxelan::CourseGraph course;
    AppState &state = course.state();
    ScreenContext &context = course.context();
    AppWindow &window = course.window();
};

// One thing a button of a chapter menu or section page opens.
struct Item {
    int chapter = 0; // the chapter menu's number when the button is on a menu
    QString page;    // else the section page's name
    int index = 0;
    catalog::Opens opens;
    QString label() const
    {
        return (page.isEmpty() ? QStringLiteral("Frm%1").arg(chapter, 2, 10, QLatin1Char('0')) : page)
               + QStringLiteral(" #%1").arg(index);
    }
};

// Every button of every chapter menu and section page, in course order.
inline std::vector<Item> everyItem()
{
    std::vector<Item> items;
    for (int chapter = 1; chapter <= 8; ++chapter) {
        const auto &buttons = catalog::chapterMenu(chapter).buttons;
        for (int i = 0; i < buttons.size(); ++i)
            items.push_back({chapter, {}, i, buttons.at(i).opens});
    }
    for (const catalog::SectionPage &page : catalog::sectionPages())
        for (int i = 0; i < page.buttons.size(); ++i)
            items.push_back({0, page.name, i, page.buttons.at(i).opens});
    return items;
}

// The menu or page that holds `item`'s button, made as its opener would.
inline std::unique_ptr<Screen> createOpener(ScreenContext &context, const Item &item)
{
    return item.page.isEmpty() ? createChapterMenu(context, item.chapter) : createSectionPage(context, item.page);
}

inline ButtonArray *buttonsOf(Screen *screen)
{
    if (auto *menu = qobject_cast<ChapterMenu *>(screen))
        return menu->buttons();
    if (auto *page = qobject_cast<SectionPage *>(screen))
        return page->buttons();
    return nullptr;
}

// Runs the event loop until nothing is left to do right now (paints included).
inline void settle(int ms = 20)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A paint to wait for: the first paint of a widget that `accepts` takes.
struct PaintMark {
    std::function<bool(QWidget *)> accepts;
    bool seen = false;   // a paint it takes has begun
    qint64 atNs = -1;    // when that paint had gone out, on PaintClock::nowNs()'s clock
    bool done() const { return atNs >= 0; }
};

// Knows when a screen has been painted and the paint has gone out: a paint event of a
// widget a mark accepts marks the top-level event being handled (the window's update
// request or expose), and the moment that event has been handled completely (every
// widget painted, the window's backing store flushed) is the mark's painted frame.
class PaintClock : public QApplication {
public:
    using QApplication::QApplication;

    // From now on, the marks' paints are looked for; the marks must outlive the watch.
    void watch(std::vector<PaintMark *> marks) { m_marks = std::move(marks); }
    void stop() { m_marks.clear(); }

    // Runs the event loop until `mark`'s paint has gone out, at most `timeoutMs`.
    bool waitFor(const PaintMark &mark, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Wakes the blocking loop below now and then to look at the deadline.
        QTimer wake;
        wake.start(50);
        while (!mark.done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return mark.done();
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Media workers deliver their events through here too; only the user
        // interface thread paints.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        if (event->type() == QEvent::Paint && receiver->isWidgetType()) {
            for (PaintMark *mark : m_marks)
                if (!mark->seen && mark->accepts(static_cast<QWidget *>(receiver)))
                    mark->seen = true;
        }
        const bool result = QApplication::notify(receiver, event);
        if (--m_depth == 0) {
            for (PaintMark *mark : m_marks)
                if (mark->seen && !mark->done())
                    mark->atNs = nowNs();
        }
        return result;
    }

    static qint64 nowNs()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

private:
    std::vector<PaintMark *> m_marks;
    int m_depth = 0;
};

inline bool haveSampleDisc(const QString &directory)
{
    return !directory.isEmpty() && QFile::exists(directory + QStringLiteral("/.complete"));
}

} // namespace bench
