/*
 * Turns the player's calls into commands for a worker thread, and the worker's events into signals
 * and pictures. open() gets a worker from the host, gives it a DeviceEventChannel, starts it and
 * posts the Open command; rewind, play and pause then follow in order. Events come back through
 * the channel and m_inbox to the handlers on the user-interface thread, which act only while the
 * state is Open. stopWorker() cuts the channel before it closes the worker.
 */
#include "media/engineplayer.h"

#include "core/callinbox.h"
#include "media/mediadeviceworker.h"
#include "media/mediaengine.h"

#include <QIODevice>

#include <mutex>

namespace tuxelan {

// What a worker's engine reports, posted to the handle on the user-interface thread.
// Once detached (the handle closed or went), nothing more is posted.
class DeviceEventChannel final : public MediaEngineEvents {
public:
    DeviceEventChannel(EnginePlayer *handle, CallInbox *inbox) : m_handle(handle), m_inbox(inbox) {}

    // On the user-interface thread.
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_handle = nullptr;
        m_inbox = nullptr;
    }

    void opened() override
    {
        post([](EnginePlayer *handle) { handle->onOpened(); });
    }
    void failed() override
    {
        post([](EnginePlayer *handle) { handle->onFailed(); });
    }
    void finished(quint64 serial) override
    {
        post([serial](EnginePlayer *handle) { handle->onFinished(serial); });
    }
    void frame(const QImage &picture) override
    {
        // The picture is captured by value, so it outlives the engine's call; QImage shares its
        // pixels, so this copies none.
        post([picture](EnginePlayer *handle) { handle->onFrame(picture); });
    }

private:
    template <typename Call>
    void post(Call call)
    {
        // Under the lock the handle cannot go: detach() waits for it. An event posted
        // and not yet delivered when the handle goes is dropped with its inbox.
        std::lock_guard lock(m_mutex);
        // detach() clears both pointers together, so testing the handle covers the inbox too.
        if (EnginePlayer *handle = m_handle)
            m_inbox->post([handle, call] { call(handle); });
    }

    std::mutex m_mutex;
    EnginePlayer *m_handle;
    CallInbox *m_inbox;
};

EnginePlayer::EnginePlayer(std::shared_ptr<WorkerHost::Link> host, QString deviceName)
    : m_host(std::move(host)), m_deviceName(std::move(deviceName)), m_inbox(std::make_unique<CallInbox>())
{
}

EnginePlayer::~EnginePlayer()
{
    if (m_state != State::Closed)
        stopWorker(TailPolicy::Cut);
}

void EnginePlayer::open(MediaType type, std::unique_ptr<QIODevice> source, VideoDisplayRef display)
{
    if (m_state != State::Idle)
        return;
    m_display = display;
    // Without a source, or once the host has shut down, no worker is made and the open fails.
    std::shared_ptr<MediaDeviceWorker> worker =
        source && m_host->host ? m_host->host->startWorker(m_deviceName) : nullptr;
    if (!worker) {
        m_state = State::Failed;
        // Queued, so that open() has returned to its caller before failed() is emitted.
        QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
        return;
    }
    m_state = State::Open;
    m_channel = std::make_shared<DeviceEventChannel>(this, m_inbox.get());
    // Set before the start, because the worker's thread reads its events pointer without a lock.
    worker->setEvents(m_channel);
    worker->start();
    m_worker = worker;
    MediaCommand command;
    command.kind = MediaCommand::Kind::Open;
    command.type = type;
    command.source = std::move(source);
    // The thread may not be ready yet; the worker keeps the command until it is.
    post(std::move(command));
}

void EnginePlayer::rewind()
{
    if (m_state != State::Open)
        return;
    // A rewind also takes a number, so the end of the play before it no longer matches.
    ++m_serial;
    post(MediaCommand::of(MediaCommand::Kind::Rewind));
}

void EnginePlayer::play()
{
    if (m_state != State::Open)
        return;
    MediaCommand command = MediaCommand::of(MediaCommand::Kind::Play);
    command.serial = ++m_serial;
    post(std::move(command));
}

void EnginePlayer::pause()
{
    if (m_state != State::Open)
        return;
    ++m_serial;
    post(MediaCommand::of(MediaCommand::Kind::Pause));
}

void EnginePlayer::close(TailPolicy tail)
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    if (m_display)
        m_display->clearVideoFrame();
    stopWorker(tail);
}

void EnginePlayer::post(MediaCommand command)
{
    // The host owns the worker; once it has been joined and dropped, the command goes nowhere.
    if (std::shared_ptr<MediaDeviceWorker> worker = m_worker.lock())
        worker->post(std::move(command));
}

void EnginePlayer::stopWorker(TailPolicy tail)
{
    // Detaching first keeps out what the engine reports while it closes. Events already queued
    // still arrive, and the handlers turn them away by the state. A second call finds both
    // pointers empty and does nothing.
    if (m_channel) {
        m_channel->detach();
        m_channel.reset();
    }
    if (std::shared_ptr<MediaDeviceWorker> worker = m_worker.lock())
        worker->close(tail);
    m_worker.reset();
}

void EnginePlayer::onOpened()
{
    // The medium reads; nothing to tell MMControl, which counts a device open from the
    // moment it asked.
}

void EnginePlayer::onFailed()
{
    if (m_state != State::Open)
        return;
    m_state = State::Failed;
    stopWorker(TailPolicy::Cut);
    // Last, so that a slot which calls close() finds the worker already stopped.
    emit failed();
}

void EnginePlayer::onFinished(quint64 serial)
{
    // If play took number 1 and a pause then made it 2, a late end for 1 is dropped here.
    if (m_state == State::Open && serial == m_serial)
        emit finished();
}

void EnginePlayer::onFrame(const QImage &frame)
{
    if (m_state == State::Open && m_display)
        m_display->setVideoFrame(frame);
}

} // namespace tuxelan
