#include "platform/media/ffmpegthreadreaper.h"

#include "platform/media/ffmpegsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

namespace tuxelan {

namespace {
QPointer<FfmpegThreadReaper> g_reaper;
constexpr int kExitWaitMs = 2000;
} // namespace

FfmpegThreadReaper::FfmpegThreadReaper(QObject *parent) : QObject(parent) {}

FfmpegThreadReaper::~FfmpegThreadReaper()
{
    for (const Worker &worker : std::as_const(m_workers))
        worker.flags->abort = true;
    for (const Worker &worker : std::as_const(m_workers)) {
        // A worker stuck in the sound system must not keep the program from quitting: it
        // is left to the end of the process (deleting a running QThread would abort).
        if (worker.thread->wait(QDeadlineTimer(kExitWaitMs)))
            delete worker.thread;
    }
}

void FfmpegThreadReaper::adopt(QThread *thread, std::shared_ptr<FfmpegWorkerFlags> flags)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        flags->abort = true;
        if (thread->wait(QDeadlineTimer(kExitWaitMs)))
            delete thread;
        return;
    }
    // Owned by the application, so that it is destroyed (and joins) before the program ends.
    if (!g_reaper)
        g_reaper = new FfmpegThreadReaper(app);
    g_reaper->m_workers.append({thread, std::move(flags)});
    // finished() comes from the ending thread itself; handled here, on the main thread,
    // once it has really ended.
    connect(thread, &QThread::finished, g_reaper, [thread] {
        if (g_reaper)
            g_reaper->release(thread);
    }, Qt::QueuedConnection);
    if (thread->isFinished())
        g_reaper->release(thread);
}

void FfmpegThreadReaper::release(QThread *thread)
{
    for (qsizetype i = 0; i < m_workers.size(); ++i) {
        if (m_workers[i].thread == thread) {
            m_workers.removeAt(i);
            thread->wait();
            delete thread;
            return;
        }
    }
}

} // namespace tuxelan
