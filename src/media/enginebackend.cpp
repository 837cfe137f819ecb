/*
 * Loads the media engines on a thread of their own and keeps the workers that play through them.
 * The loader's thread ends in settle(), which publishes the factory and the state under m_mutex,
 * wakes the workers waiting in waitForEngines() and posts the whenSettled() calls to the
 * user-interface thread. Players reach the host through m_link, and their open makes a worker by
 * startWorker(). The list of workers has no lock because it stays on the user-interface thread: an
 * ending worker posts to m_receiver to be joined there.
 */
#include "media/enginebackend.h"

#include "core/callinbox.h"
#include "media/engineplayer.h"
#include "media/mediadeviceworker.h"
#include "media/mediaengine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

// Quiet unless asked for, by a logging rule.
Q_LOGGING_CATEGORY(lcMediaModule, "tuxelan.media.module", QtInfoMsg)

namespace tuxelan {

namespace {

// Calls `then` on the next turn of the event loop after the first paint event of any
// widget, that is once the window's first frame has been painted and flushed.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QObject *parent, std::function<void()> then) : QObject(parent), m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The filter runs before the widget gets its paint event, so the call waits for the
            // event loop to come round again.
            QTimer::singleShot(0, this, m_then);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

EngineBackend::EngineBackend(Loader load)
    : m_load(std::move(load)), m_receiver(std::make_unique<CallInbox>()), m_link(std::make_shared<Link>(Link{static_cast<WorkerHost *>(this)}))
{
}

EngineBackend::~EngineBackend()
{
    shutDown();
}

void EngineBackend::shutDown()
{
    // First, so that a player outliving this object finds no host and fails its open instead of
    // calling in.
    m_link->host = nullptr;
    // Every worker is told before the first is joined, so they wind down side by side. Closing
    // also wakes those still waiting for the engines, which could not be joined otherwise.
    for (const auto &worker : m_workers)
        worker->close(TailPolicy::Cut);
    for (const auto &worker : m_workers)
        worker->join();
    m_workers.clear();
    if (m_loader.joinable())
        m_loader.join();
    // Workers and loader post here as they end, so the inbox may go only after both are joined.
    m_receiver.reset();
    std::unique_ptr<MediaEngineFactory> engines;
    {
        std::lock_guard lock(m_mutex);
        engines = std::move(m_engines);
    }
    // Last: the engines' sound output, once nothing can play into it.
    engines.reset();
}

void EngineBackend::start()
{
    // The thread stays joinable after it has run, until shutDown() joins it, so of the first paint
    // and the timer whichever comes second does nothing.
    if (m_loader.joinable())
        return;
    m_loader = std::thread([this, load = std::move(m_load)] { settle(load()); });
}

void EngineBackend::startAfterFirstPaint(int latestMs)
{
    if (m_loader.joinable())
        return;
    // Both belong to the inbox, so neither can call start() once shutDown() has let it go.
    new FirstPaintWatch(m_receiver.get(), [this] { start(); });
    QTimer::singleShot(latestMs, m_receiver.get(), [this] { start(); });
}

void EngineBackend::settle(Loaded loaded)
{
    // Made before the lock is taken, so that state() does not hold up the user-interface thread
    // during a slow load.
    std::unique_ptr<MediaEngineFactory> engines = loaded.create ? loaded.create() : nullptr;
    if (engines)
        qCDebug(lcMediaModule, "the media back end is ready (%s)", qPrintable(loaded.origin));
    else
        std::fprintf(stderr, "tuxelan: sounds and videos are off: %s\n",
                     qPrintable(loaded.error.isEmpty() ? QStringLiteral("the media module made no back end")
                                                       : loaded.error));
    std::vector<std::function<void()>> then;
    {
        // The state and the list change under one lock: a call to whenSettled() either gets into
        // the list before it is taken or sees the settled state, so it is posted exactly once.
        std::lock_guard lock(m_mutex);
        m_engines = std::move(engines);
        m_state = m_engines ? State::Ready : State::Unavailable;
        m_settled.notify_all();
        then = std::exchange(m_whenSettled, {});
    }
    for (auto &call : then)
        m_receiver->post(std::move(call));
}

void EngineBackend::whenSettled(std::function<void()> then)
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::Loading)
        m_whenSettled.push_back(std::move(then));
    else
        m_receiver->post(std::move(then));
}

EngineBackend::State EngineBackend::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

EngineBackend::State EngineBackend::waitUntilLoaded() const
{
    std::unique_lock lock(m_mutex);
    m_settled.wait(lock, [this] { return m_state != State::Loading; });
    return m_state;
}

MediaEngineFactory *EngineBackend::engines() const
{
    std::lock_guard lock(m_mutex);
    return m_engines.get();
}

MediaEngineFactory *EngineBackend::waitForEngines(const std::atomic_bool &abort)
{
    std::unique_lock lock(m_mutex);
    // A worker closed during the load leaves here with nullptr, as the engines are not there yet.
    m_settled.wait(lock, [&] { return m_state != State::Loading || abort; });
    return m_engines.get();
}

void EngineBackend::wakeWaiters()
{
    // The abort flag is set without this lock. Taking it here means that a waiter which has just
    // found the flag unset is already asleep when the notification comes, and does not miss it.
    std::lock_guard lock(m_mutex);
    m_settled.notify_all();
}

std::unique_ptr<MediaPlayer> EngineBackend::createPlayer(const QString &deviceName)
{
    return std::make_unique<EnginePlayer>(m_link, deviceName);
}

std::shared_ptr<MediaDeviceWorker> EngineBackend::startWorker(const QString &deviceName)
{
    joinFinished();
    auto worker = std::make_shared<MediaDeviceWorker>(static_cast<WorkerHost &>(*this), deviceName);
    m_workers.push_back(worker);
    return worker;
}

void EngineBackend::workerEnded()
{
    // Joined once its thread has returned, here on the user-interface thread.
    m_receiver->post([this] { joinFinished(); });
}

void EngineBackend::joinFinished()
{
    std::erase_if(m_workers, [](const auto &worker) {
        // The flag is set just before the worker's last call to its host, so the join has at most
        // that call to wait for.
        if (!worker->finished())
            return false;
        worker->join();
        return true;
    });
}

int EngineBackend::runningWorkers()
{
    joinFinished();
    return int(m_workers.size());
}

} // namespace tuxelan
