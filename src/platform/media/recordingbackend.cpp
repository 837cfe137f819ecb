/*
 * Stands in for real playback by logging commands and moving players through their states without
 * reading the medium. createPlayer() hands ownership to the caller and keeps a plain pointer by
 * device name, through which finishPlay() and isPlaying() reach the player. The two sides hold raw
 * pointers to each other, so whichever goes first detaches itself: the back end clears m_backend,
 * a player calls forget().
 */
#include "platform/media/recordingbackend.h"

#include "platform/picturebox.h"

#include <QIODevice>
#include <QImage>

namespace tuxelan {

RecordingBackend::~RecordingBackend()
{
    // The players belong to their callers and may outlive the back end; without this their
    // destructors would call forget() on a destroyed object.
    for (RecordingPlayer *player : std::as_const(m_players))
        player->m_backend = nullptr;
}

std::unique_ptr<MediaPlayer> RecordingBackend::createPlayer(const QString &deviceName)
{
    auto player = std::make_unique<RecordingPlayer>(this, deviceName);
    m_players.insert(deviceName, player.get());
    return player;
}

void RecordingBackend::noteCommand(const QString &deviceName, const QString &command, const QString &fileName)
{
    m_log.append({deviceName, command, fileName});
}

QStringList RecordingBackend::commands(const QString &device) const
{
    QStringList result;
    for (const Entry &entry : m_log)
        if (entry.device == device)
            result.append(entry.command);
    return result;
}

QStringList RecordingBackend::lines() const
{
    QStringList result;
    for (const Entry &entry : m_log)
        result.append(entry.device + QLatin1String(": ") + entry.command);
    return result;
}

bool RecordingBackend::isPlaying(const QString &device) const
{
    const RecordingPlayer *p = player(device);
    return p && p->state() == RecordingPlayer::State::Playing;
}

bool RecordingBackend::finishPlay(const QString &device)
{
    RecordingPlayer *p = player(device);
    if (!p || p->state() != RecordingPlayer::State::Playing)
        return false;
    p->finish();
    return true;
}

void RecordingBackend::forget(RecordingPlayer *player)
{
    // Searched by pointer rather than by name: if a newer player has taken over the device's
    // entry, the older one must not remove it when it goes.
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (it.value() == player) {
            m_players.erase(it);
            return;
        }
    }
}

RecordingPlayer::RecordingPlayer(RecordingBackend *backend, QString device)
    : m_backend(backend), m_device(std::move(device))
{
    // Takes one request per player, when the player is made: a device named twice in the list
    // fails for its next two players, and the third opens.
    m_failOnOpen = m_backend->m_failNextOpen.removeOne(m_device);
}

RecordingPlayer::~RecordingPlayer()
{
    if (m_backend)
        m_backend->forget(this);
}

void RecordingPlayer::open(MediaType type, std::unique_ptr<QIODevice> source, QPointer<PictureBox> display)
{
    m_type = type;
    m_display = display;
    if (m_failOnOpen || !source || !source->isReadable()) {
        m_state = State::Failed;
        // Queued, so open() has returned to its caller before failed() is delivered. The source is
        // released on return in either case, as nothing is read from it.
        QMetaObject::invokeMethod(this, &MediaPlayer::failed, Qt::QueuedConnection);
        return;
    }
    m_state = State::Opened;
    m_atStart = true;
}

void RecordingPlayer::rewind()
{
    if (m_state == State::Failed || m_state == State::Closed)
        return;
    m_atStart = true;
    m_state = State::Opened;
}

void RecordingPlayer::play()
{
    if (m_state == State::Failed || m_state == State::Closed)
        return;
    m_state = State::Playing;
    m_atStart = false;
    // Only a clip draws into the box; a sound leaves whatever is shown there untouched.
    if (m_display && m_type == MediaType::AviVideo) {
        QImage frame(32, 24, QImage::Format_RGB32);
        frame.fill(QColor(40, 90, 160));
        m_display->setVideoFrame(frame);
    }
}

void RecordingPlayer::pause()
{
    if (m_state == State::Playing)
        m_state = State::Paused;
}

void RecordingPlayer::close(TailPolicy tail)
{
    m_tail = tail;
    if (m_display)
        m_display->clearVideoFrame();
    // Replaces Failed as well, and later rewind, play and pause calls then leave the state alone.
    m_state = State::Closed;
}

void RecordingPlayer::finish()
{
    if (m_state != State::Playing)
        return;
    // Left before the signal goes out: a handler may start another play at once, and its Playing
    // must not be overwritten afterwards.
    m_state = State::Opened;
    emit finished();
}

} // namespace tuxelan
