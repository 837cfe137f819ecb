/*
 * Carries commands from the user-interface thread to an engine that lives on a thread of its own.
 * post() queues a command under the mutex and wakes the worker's event loop through m_inbox;
 * carryOut() then takes the whole queue and execute() runs it in order. A close is the last
 * command accepted: it destroys the engine and quits the loop, so that run() returns and the
 * destructor's wait() ends.
 */
#include "platform/media/mediadeviceworker.h"

#include "platform/media/mediaengine.h"
#include "platform/media/mediaenginehost.h"

#include <QIODevice>

namespace tuxelan {

MediaDeviceWorker::MediaDeviceWorker(MediaEngineHost &host, const QString &deviceName) : m_host(host)
{
    setObjectName(QStringLiteral("media:") + deviceName);
    // A QThread object belongs to the thread that made it, so calls queued to the worker itself
    // would run there; those queued to m_inbox run on the new thread.
    m_inbox.moveToThread(this);
}

MediaDeviceWorker::~MediaDeviceWorker()
{
    close(TailPolicy::Cut);
    wait();
    // Commands never carried out let their media go here.
    m_commands.clear();
}

void MediaDeviceWorker::post(MediaCommand command)
{
    std::lock_guard lock(m_mutex);
    if (m_closeRequested)
        return;
    // Set under the same lock as the queue, so nothing lands behind a close and a second one, such
    // as the destructor's, is dropped.
    if (command.kind == MediaCommand::Kind::Close)
        m_closeRequested = true;
    // The worker reads the medium: it must own it, events and all.
    if (command.source && !command.source->parent())
        command.source->moveToThread(this);
    m_commands.push_back(std::move(command));
    // One wake-up serves a batch: three posts before the worker gets to run lead to one carryOut()
    // with three commands.
    if (!m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(&m_inbox, [this] { carryOut(); }, Qt::QueuedConnection);
    }
}

void MediaDeviceWorker::close(TailPolicy tail)
{
    *m_abort = true;
    MediaCommand command;
    command.kind = MediaCommand::Kind::Close;
    command.tail = tail;
    post(std::move(command));
    // The thread may still be waiting for the engines, with no event loop running to deliver the
    // queued close.
    m_host.wakeWaiters();
}

void MediaDeviceWorker::run()
{
    if (MediaEngineFactory *engines = m_host.waitForEngines(*m_abort); engines && !*m_abort)
        m_engine = engines->createEngine(*m_events, m_abort);
    exec();
    m_engine.reset();
}

void MediaDeviceWorker::carryOut()
{
    std::deque<MediaCommand> commands;
    {
        // Swapping the queue out keeps the lock short, so post() does not wait while the engine
        // works. Clearing the flag under that lock gives a command posted from here on a wake-up
        // of its own.
        std::lock_guard lock(m_mutex);
        commands.swap(m_commands);
        m_wakePosted = false;
    }
    for (MediaCommand &command : commands)
        execute(command);
}

void MediaDeviceWorker::execute(MediaCommand &command)
{
    if (m_closed)
        return;
    if (command.kind == MediaCommand::Kind::Close) {
        m_closed = true;
        if (m_engine)
            m_engine->close(command.tail);
        m_engine.reset();
        quit();
        return;
    }
    if (!m_engine) {
        // There are no engines: every medium fails as one that cannot be played.
        if (command.kind == MediaCommand::Kind::Open)
            m_events->failed();
        return;
    }
    switch (command.kind) {
    case MediaCommand::Kind::Open:
        m_engine->open(command.type, std::move(command.source));
        break;
    case MediaCommand::Kind::Rewind:
        m_engine->rewind();
        break;
    case MediaCommand::Kind::Play:
        m_engine->play(command.serial);
        break;
    case MediaCommand::Kind::Pause:
        m_engine->pause();
        break;
    case MediaCommand::Kind::Close:
        break;
    }
}

} // namespace tuxelan
