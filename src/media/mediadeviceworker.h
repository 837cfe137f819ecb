#pragma once

#include "media/mediaplayer.h"

#include <QIODevice>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tuxelan {

class CallInbox;
class MediaEngine;
class MediaEngineEvents;
class WorkerHost;

// A command from a device's handle to its engine.
struct MediaCommand {
    enum class Kind { Open, Rewind, Play, Pause, Close };
    Kind kind = Kind::Close;
    MediaType type = MediaType::WaveAudio; // Open
    std::unique_ptr<QIODevice> source;     // Open
    quint64 serial = 0;                    // Play
    TailPolicy tail = TailPolicy::Cut;     // Close

    static MediaCommand of(Kind kind)
    {
        MediaCommand command;
        command.kind = kind;
        return command;
    }
};

// One open medium's worker thread: it waits for the host's engines, makes the device's
// engine, carries out the commands posted to it in their order (an event loop of its
// own runs the engine's timers), and ends after a close. The engine lives and dies on
// this thread. Owned by the host, which joins it; the handle only posts to it.
class MediaDeviceWorker {
public:
    MediaDeviceWorker(WorkerHost &host, QString deviceName);
    // Closes the worker (TailPolicy::Cut) and joins its thread.
    ~MediaDeviceWorker();
    MediaDeviceWorker(const MediaDeviceWorker &) = delete;
    MediaDeviceWorker &operator=(const MediaDeviceWorker &) = delete;

    // Where the engine reports, kept alive here too. Before start().
    void setEvents(std::shared_ptr<MediaEngineEvents> events) { m_events = std::move(events); }
    void start();

    // From the user-interface thread; carried out in order, on the worker's thread.
    void post(MediaCommand command);
    // Reading gives up at once (a read under way ends when its drive returns), the
    // medium is closed with `tail`, and the thread ends. Later commands do nothing.
    void close(TailPolicy tail);

    // The thread has returned; join() then returns at once.
    bool finished() const { return m_finished; }
    void join();

private:
    void run();
    void carryOut();
    void execute(MediaCommand &command);

    WorkerHost &m_host;
    QString m_deviceName;
    std::shared_ptr<MediaEngineEvents> m_events;
    std::shared_ptr<std::atomic_bool> m_abort = std::make_shared<std::atomic_bool>(false);
    std::thread m_thread;
    std::atomic_bool m_finished{false};

    std::mutex m_mutex;
    std::deque<MediaCommand> m_commands;
    // On the worker's thread, while its event loop can take calls.
    CallInbox *m_inbox = nullptr;
    bool m_wakePosted = false;
    bool m_closeRequested = false;

    // The worker's thread only.
    std::unique_ptr<MediaEngine> m_engine;
    bool m_closed = false;
    std::function<void()> m_quit;
};

} // namespace tuxelan
