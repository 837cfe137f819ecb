#pragma once

#include "media/mediaplayer.h"
#include "media/workerhost.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>

namespace tuxelan {

class CallInbox;
class DeviceEventChannel;
class MediaDeviceWorker;
struct MediaCommand;

// The user-interface side of one medium on one device: the player MMControl drives.
// It posts typed commands to the device's worker and turns the worker's events
// (opened, failed, finished, pictures) into the player's signals and the display box's
// picture. It never touches decoding state, and nothing reaches it after close.
class EnginePlayer : public MediaPlayer {
    Q_OBJECT
public:
    EnginePlayer(std::shared_ptr<WorkerHost::Link> host, QString deviceName);
    // As close(TailPolicy::Cut).
    ~EnginePlayer() override;

    void open(MediaType type, std::unique_ptr<QIODevice> source, VideoDisplayRef display) override;
    void rewind() override;
    void play() override;
    void pause() override;
    void close(TailPolicy tail) override;

private:
    friend class DeviceEventChannel;
    enum class State { Idle, Open, Failed, Closed };

    void onOpened();
    void onFailed();
    void onFinished(quint64 serial);
    void onFrame(const QImage &frame);
    void post(MediaCommand command);
    void stopWorker(TailPolicy tail);

    // Names the host while it is alive.
    std::shared_ptr<WorkerHost::Link> m_host;
    QString m_deviceName;
    State m_state = State::Idle;
    VideoDisplayRef m_display;
    std::weak_ptr<MediaDeviceWorker> m_worker;
    // Where the worker's events arrive; what is still queued goes with the handle.
    std::unique_ptr<CallInbox> m_inbox;
    std::shared_ptr<DeviceEventChannel> m_channel;
    // Counts the commands, so that an end reported for a play that a later command has
    // overtaken is not passed on.
    quint64 m_serial = 0;
};

} // namespace tuxelan
