#include "media/mediadeviceworker.h"

#include "core/callinbox.h"
#include "media/workerhost.h"
#include "media/mediaengine.h"

#include <QEventLoop>
#include <QThread>

#include <pthread.h>

namespace tuxelan {

MediaDeviceWorker::MediaDeviceWorker(WorkerHost &host, QString deviceName)
    : m_host(host), m_deviceName(std::move(deviceName))
{
}

MediaDeviceWorker::~MediaDeviceWorker()
{
    close(TailPolicy::Cut);
    join();
    // Commands never carried out let their media go here.
    m_commands.clear();
}

void MediaDeviceWorker::start()
{
    m_thread = std::thread([this] { run(); });
}

void MediaDeviceWorker::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void MediaDeviceWorker::post(MediaCommand command)
{
    std::lock_guard lock(m_mutex);
    if (m_closeRequested)
        return;
    if (command.kind == MediaCommand::Kind::Close)
        m_closeRequested = true;
    // The worker reads the medium: it must own it, events and all. Its thread takes
    // the medium over when it carries out the open.
    if (command.source && !command.source->parent())
        command.source->moveToThread(nullptr);
    m_commands.push_back(std::move(command));
    if (m_inbox && !m_wakePosted) {
        m_wakePosted = true;
        m_inbox->post([this] { carryOut(); });
    }
}

void MediaDeviceWorker::close(TailPolicy tail)
{
    *m_abort = true;
    MediaCommand command;
    command.kind = MediaCommand::Kind::Close;
    command.tail = tail;
    post(std::move(command));
    m_host.wakeWaiters();
}

void MediaDeviceWorker::run()
{
    // Named as the device, for a debugger and for `top -H`.
    pthread_setname_np(pthread_self(), ("media:" + m_deviceName.toUtf8()).left(15).constData());
    QThread::currentThread()->setObjectName(QStringLiteral("media:") + m_deviceName);
    {
        QEventLoop loop;
        CallInbox inbox;
        m_quit = [&loop] { loop.quit(); };
        {
            std::lock_guard lock(m_mutex);
            m_inbox = &inbox;
        }
        if (MediaEngineFactory *engines = m_host.waitForEngines(*m_abort); engines && !*m_abort)
            m_engine = engines->createEngine(*m_events, m_abort);
        // What was posted before the inbox was there, and whatever came in since.
        carryOut();
        if (!m_closed)
            loop.exec();
        {
            std::lock_guard lock(m_mutex);
            m_inbox = nullptr;
        }
        m_engine.reset();
        m_quit = nullptr;
    }
    m_finished = true;
    m_host.workerEnded();
}

void MediaDeviceWorker::carryOut()
{
    std::deque<MediaCommand> commands;
    {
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
        if (m_quit)
            m_quit();
        return;
    }
    if (command.source)
        command.source->moveToThread(QThread::currentThread());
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
