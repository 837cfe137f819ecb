#pragma once

#include "media/mediaplayer.h"
#include "media/workerhost.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tuxelan {

class CallInbox;
class MediaDeviceWorker;
class MediaEngineFactory;

// The program's media back end. Each open medium gets a handle (EnginePlayer, the
// player MMControl drives, on the user-interface thread) and a worker thread of its
// own (MediaDeviceWorker) that runs the device's engine; the handle posts typed
// commands to the worker and hears back through one stream of events.
//
// The engines come from a loader (the media module's, see mediamodule.h) that runs on
// a thread of its own, started after the first paint. A worker started before the load
// has settled waits for it on its own thread, with the commands queued in order; when
// the load fails, one line goes to stderr and every medium fails as one that cannot be
// played does.
//
// Ownership and tear-down, in this order: the host tells every worker still running to
// stop and joins it (a worker held up in a slow read ends when the read returns), then
// joins the loader, then destroys the engine factory and the sound output it owns.
// Nothing deletes itself: a closed worker ends its thread and the host joins it.
//
// Made and used on the user-interface thread, with a QCoreApplication.
class EngineBackend : public MediaBackend, private WorkerHost {
public:
    struct Loaded {
        // Makes the engine factory, on the loading thread; empty when the load failed.
        std::function<std::unique_ptr<MediaEngineFactory>()> create;
        // Where it comes from, for the log.
        QString origin;
        // Why there is nothing to make, for the warning.
        QString error;
    };
    // Runs on the loading thread.
    using Loader = std::function<Loaded()>;

    enum class State { Loading, Ready, Unavailable };

    explicit EngineBackend(Loader load);
    ~EngineBackend() override;
    EngineBackend(const EngineBackend &) = delete;
    EngineBackend &operator=(const EngineBackend &) = delete;

    std::unique_ptr<MediaPlayer> createPlayer(const QString &deviceName) override;

    // Stops and joins every worker and the loader, then lets the engines go, in the
    // order above; the destructor does it too. A class made on this one calls it in its
    // own destructor, so that no worker still calls its host while that is half gone.
    void shutDown();

    // Starts the loader on its thread; once only.
    void start();
    // Starts the loader once the first paint of a widget has been handled (the frame
    // is then on its way to the screen), or after `latestMs` if nothing paints. The
    // loader's thread must not run while the first screen comes up: loading the module
    // and its libraries holds the dynamic loader's lock, which the user-interface
    // thread then waits on for the libraries and plugins Qt loads as the screen is shown.
    void startAfterFirstPaint(int latestMs);
    bool isStarted() const { return m_loader.joinable(); }

    State state() const;
    // Runs `then` on the user-interface thread once the load has settled, ready or
    // not (at once, queued, when it has already): the program's libraries and
    // plugins are loaded by then.
    void whenSettled(std::function<void()> then);
    // Blocks until the load has settled; for tests and benchmarks, after start().
    State waitUntilLoaded() const;
    // The engine factory, once ready.
    MediaEngineFactory *engines() const;
    // The workers not yet joined (a closed one is joined soon after its thread ends).
    int runningWorkers();

private:
    // WorkerHost, for the handles and their workers.
    std::shared_ptr<MediaDeviceWorker> startWorker(const QString &deviceName) override;
    MediaEngineFactory *waitForEngines(const std::atomic_bool &abort) override;
    void wakeWaiters() override;
    void workerEnded() override;
    void settle(Loaded loaded);
    void joinFinished();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_settled;
    State m_state = State::Loading;
    std::unique_ptr<MediaEngineFactory> m_engines;
    std::vector<std::function<void()>> m_whenSettled;

    Loader m_load;
    std::thread m_loader;
    // Receives on the user-interface thread (workers' ends, the first paint).
    std::unique_ptr<CallInbox> m_receiver;
    std::shared_ptr<Link> m_link;
    std::vector<std::shared_ptr<MediaDeviceWorker>> m_workers;
};

} // namespace tuxelan
