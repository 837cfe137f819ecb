#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace tuxelan {

class MediaDeviceWorker;
class MediaEngineFactory;

// What a device's handle and its worker ask of the back end that runs them: a worker
// for a medium being opened, the engine factory once the module is loaded, and word
// of a worker's end. EngineBackend is the one host; the handles and workers know it
// only through this interface.
class WorkerHost {
public:
    // What a handle holds of its host: null once the host is gone.
    struct Link {
        WorkerHost *host;
    };

    // For a handle, on open: a worker of its own, already running.
    virtual std::shared_ptr<MediaDeviceWorker> startWorker(const QString &deviceName) = 0;
    // On a worker's thread: the engine factory once the load has settled (null when it
    // failed), or null at once when `abort` is set.
    virtual MediaEngineFactory *waitForEngines(const std::atomic_bool &abort) = 0;
    // A worker's abort was set: let it stop waiting.
    virtual void wakeWaiters() = 0;
    // On a worker's thread, as it ends: it is joined soon after.
    virtual void workerEnded() = 0;

protected:
    ~WorkerHost() = default;
};

} // namespace tuxelan
