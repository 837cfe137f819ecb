/*
 * Stands in for real playback: the players only change state and report each call to the backend,
 * which keeps one log for all devices in order of arrival. The backend finds a device's newest
 * player through m_players but does not own it; the caller of createPlayer() does. The two
 * therefore point at each other, and each destructor clears the link the other side holds.
 */
#include "support/recordingbackend.h"

#include "widgets/picturebox.h"

#include <QFileDevice>
#include <QIODevice>
#include <QImage>

namespace tuxelan {

namespace {

// The last component of the file a source reads: a file's own name, or the name a
// test drive gives the buffers it hands out.
QString mediumName(const QIODevice &source)
{
    const auto *file = qobject_cast<const QFileDevice *>(&source);
    QString path = file ? file->fileName() : source.objectName();
    // Backslashes count as separators too, so "temp\wave\mm.wav" and "temp/wave/mm.wav" both give
    // "mm.wav".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

RecordingBackend::~RecordingBackend()
{
    // A player may outlive the backend; with a null m_backend its note() and its destructor do
    // nothing.
    for (RecordingPlayer *player : std::as_const(m_players))
        player->m_backend = nullptr;
}

std::unique_ptr<MediaPlayer> RecordingBackend::createPlayer(const QString &deviceName)
{
    auto player = std::make_unique<RecordingPlayer>(this, deviceName);
    // A second player for the same device takes over the entry, even while the first still lives.
    m_players.insert(deviceName, player.get());
    return player;
}

void RecordingBackend::note(const QString &device, const QString &call, const QString &medium)
{
    m_log.append({device, call, medium});
}

QStringList RecordingBackend::calls(const QString &device) const
{
    QStringList result;
    for (const Entry &entry : m_log)
        if (entry.device == device)
            result.append(entry.medium.isEmpty() ? entry.call : entry.call + QLatin1Char(' ') + entry.medium);
    return result;
}

QStringList RecordingBackend::lines() const
{
    QStringList result;
    for (const Entry &entry : m_log)
        result.append(entry.device + QLatin1String(": ") + entry.call
                      + (entry.medium.isEmpty() ? QString() : QLatin1Char(' ') + entry.medium));
    return result;
}

bool RecordingBackend::isPlaying(const QString &device) const
{
    const RecordingPlayer *p = player(device);
    return p && p->state() == RecordingPlayer::State::Playing;
}

QString RecordingBackend::medium(const QString &device) const
{
    const RecordingPlayer *p = player(device);
    return p ? p->medium() : QString();
}

bool RecordingBackend::finishPlay(const QString &device)
{
    RecordingPlayer *p = player(device);
    if (!p || p->state() != RecordingPlayer::State::Playing)
        return false;
    // finished() is emitted inside this call, so directly connected slots have run when it
    // returns. The end of a play adds no line to the log.
    p->finish();
    return true;
}

void RecordingBackend::forget(RecordingPlayer *player)
{
    // Searches by pointer and not by device name, as the entry may by now belong to a newer
    // player. Erasing invalidates the iterator, hence the return.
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
    // A requested failure is used up here, when the player is made, so failNextOpen() has to come
    // before createPlayer(). One request is taken per player, and it makes every open of that
    // player fail.
    m_failOnOpen = m_backend->m_failNextOpen.removeOne(m_device);
}

RecordingPlayer::~RecordingPlayer()
{
    if (m_backend)
        m_backend->forget(this);
}

void RecordingPlayer::note(const QString &call, const QString &medium)
{
    if (m_backend)
        m_backend->note(m_device, call, medium);
}

void RecordingPlayer::open(MediaType type, std::unique_ptr<QIODevice> source, VideoDisplayRef display)
{
    m_type = type;
    m_display = display;
    m_medium = source ? mediumName(*source) : QString();
    // Logged before the checks, so an open that fails leaves a line as well.
    note(QStringLiteral("open"), m_medium);
    if (m_failOnOpen || !source || !source->isReadable()) {
        m_state = State::Failed;
        // Queued, so the caller gets failed() from the event loop after open() has returned, not
        // in the middle of its own call.
        QMetaObject::invokeMethod(this, &MediaPlayer::failed, Qt::QueuedConnection);
        return;
    }
    m_state = State::Opened;
    m_atStart = true;
}

void RecordingPlayer::rewind()
{
    note(QStringLiteral("rewind"));
    if (m_state == State::Failed || m_state == State::Closed)
        return;
    // Rewinding also stops: a playing or paused medium needs a new play().
    m_atStart = true;
    m_state = State::Opened;
}

void RecordingPlayer::play()
{
    note(QStringLiteral("play"));
    if (m_state == State::Failed || m_state == State::Closed)
        return;
    m_state = State::Playing;
    m_atStart = false;
    // One still frame is enough to show that the display is in use; sounds draw nothing.
    if (m_display && m_type == MediaType::AviVideo) {
        QImage frame(32, 24, QImage::Format_RGB32);
        frame.fill(QColor(40, 90, 160));
        m_display->setVideoFrame(frame);
    }
}

void RecordingPlayer::pause()
{
    note(QStringLiteral("pause"));
    if (m_state == State::Playing)
        m_state = State::Paused;
}

void RecordingPlayer::close(TailPolicy tail)
{
    note(tail == TailPolicy::PlayOut ? QStringLiteral("close, playing out") : QStringLiteral("close"));
    m_tail = tail;
    if (m_display)
        m_display->clearVideoFrame();
    // play() and rewind() are still logged after this but no longer change the state; a new open()
    // does.
    m_state = State::Closed;
}

void RecordingPlayer::finish()
{
    if (m_state != State::Playing)
        return;
    // Set before the signal, so a slot sees the player stopped and can start it again. m_atStart
    // stays false, since the medium is at its end.
    m_state = State::Opened;
    emit finished();
}

} // namespace tuxelan
