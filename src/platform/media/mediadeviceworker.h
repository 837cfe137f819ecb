#pragma once

#include "platform/media/mediaplayer.h"

#include <QIODevice>
#include <QObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace tuxelan {

class MediaEngine;
class MediaEngineEvents;
class MediaEngineHost;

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
// engine, carries out the commands posted to it in their order, and ends its thread
// after a close. The engine lives and dies on this thread. Owned by the host, which
// joins it; the handle only posts to it.
class MediaDeviceWorker : public QThread {
    Q_OBJECT
public:
    MediaDeviceWorker(MediaEngineHost &host, const QString &deviceName);
    // Joins the thread (the host has closed the worker by then).
    ~MediaDeviceWorker() override;

    // Where the engine reports; set before start(), kept alive by the handle and here.
    void setEvents(std::shared_ptr<MediaEngineEvents> events) { m_events = std::move(events); }

    // From the user-interface thread; carried out in order, on the worker's thread.
    void post(MediaCommand command);
    // Reading gives up at once (a read under way ends when its drive returns), the
    // medium is closed with `tail`, and the thread ends. Later commands do nothing.
    void close(TailPolicy tail);

protected:
    void run() override;

private:
    void carryOut();
    void execute(MediaCommand &command);

    MediaEngineHost &m_host;
    std::shared_ptr<MediaEngineEvents> m_events;
    std::shared_ptr<std::atomic_bool> m_abort = std::make_shared<std::atomic_bool>(false);
    // Lives on the worker's thread: what the queued wake-ups are delivered to.
    QObject m_inbox;

    std::mutex m_mutex;
    std::deque<MediaCommand> m_commands;
    bool m_wakePosted = false;
    bool m_closeRequested = false;

    // The worker's thread only.
    std::unique_ptr<MediaEngine> m_engine;
    bool m_closed = false;
};

} // namespace tuxelan
