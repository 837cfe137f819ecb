#pragma once

#include "platform/media/mediaplayer.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tuxelan {

class DeferredPlayer;

// A media back end that becomes available a little after start-up: a loader (the
// media module's, see mediamodule.h) runs on a thread of its own, and the real back
// end it yields is then made on the user-interface thread. Until then every player
// is a stand-in that keeps the calls made to it; once the real back end is there,
// each stand-in gets its real player, the calls are made on it in their order, and
// its failed() and finished() come through the stand-in. Players asked for after
// that are the real back end's own.
//
// When the loader fails, one warning goes to stderr and every player, waiting or
// later, fails as a medium that cannot be played does: its open posts failed().
//
// Made and used on the user-interface thread, with a QCoreApplication; the result of
// the load arrives through its event loop.
class DeferredMediaBackend : public MediaBackend {
public:
    struct Loaded {
        // Makes the real back end, on the user-interface thread; empty when the load failed.
        std::function<std::unique_ptr<MediaBackend>()> create;
        // Where it comes from, for the log.
        QString origin;
        // Why there is nothing to make, for the warning.
        QString error;
    };
    // Runs on the loading thread.
    using Loader = std::function<Loaded()>;

    enum class State { Loading, Ready, Unavailable };

    explicit DeferredMediaBackend(Loader load);
    // Waits for the loader to return; a result not yet taken in is dropped.
    ~DeferredMediaBackend() override;

    std::unique_ptr<MediaPlayer> createPlayer(const QString &deviceName) override;

    // Starts the loader on its thread; once only.
    void start();
    // Starts the loader once the first paint of a widget has been handled (the frame
    // is then on its way to the screen), or after `latestMs` if nothing paints. The
    // loader's thread must not run while the first screen comes up: loading a hundred
    // libraries holds the dynamic loader's lock, which the user-interface thread then
    // waits on for the libraries and plugins that Qt loads as the screen is shown.
    void startAfterFirstPaint(int latestMs);
    bool isStarted() const { return m_thread.joinable(); }

    State state() const { return m_state; }
    // Runs `then` on the user-interface thread once the load has settled, ready or
    // not (at once, queued, when it has already): the program's libraries and
    // plugins are loaded by then.
    void whenSettled(std::function<void()> then);
    // The real back end, once ready.
    MediaBackend *backend() const { return m_backend.get(); }

private:
    friend class DeferredPlayer;
    void settle(Loaded loaded);
    void forget(DeferredPlayer *player);

    State m_state = State::Loading;
    std::unique_ptr<MediaBackend> m_backend;
    // Stand-ins waiting for their real player, in the order they were made.
    std::vector<DeferredPlayer *> m_waiting;
    std::vector<std::function<void()>> m_whenSettled;
    Loader m_load;
    // Receives the loader's result on the user-interface thread; destroyed (and the
    // result with it) when the back end is.
    std::unique_ptr<QObject> m_receiver;
    std::thread m_thread;
};

} // namespace tuxelan
