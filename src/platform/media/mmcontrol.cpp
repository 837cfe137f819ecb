/*
 * Turns command strings into calls on a MediaPlayer, with m_mode deciding which of them apply.
 * play() sets m_playPending; the medium's end, a rewind, a stop, a close or another play clears it
 * and posts one code through the event loop, while a failure clears it silently. A successful
 * open() makes a fresh player and close() destroys it, so the other commands check for
 * Mode::Closed before they touch m_player. Once shutdown() has run, commands and codes still
 * queued are dropped.
 */
#include "platform/media/mmcontrol.h"

#include "core/fileservices.h"
#include "platform/picturebox.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMedia, "tuxelan.media", QtWarningMsg)

namespace tuxelan {

namespace {

// A device type that is given wins over the extension: "WaveAudio" with "a.avi" gives WaveAudio,
// and an unknown type with "a.wav" gives nothing. The extension counts only when the type is
// empty.
std::optional<MediaType> mediaTypeOf(const QString &deviceType, const QString &fileName)
{
    if (deviceType.compare(QLatin1String("WaveAudio"), Qt::CaseInsensitive) == 0)
        return MediaType::WaveAudio;
    if (deviceType.compare(QLatin1String("AviVideo"), Qt::CaseInsensitive) == 0)
        return MediaType::AviVideo;
    if (deviceType.isEmpty()) {
        // Without a device type the file's extension chooses, as the system did.
        if (fileName.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            return MediaType::WaveAudio;
        if (fileName.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
            return MediaType::AviVideo;
    }
    return std::nullopt;
}

} // namespace

MMControl::MMControl(QString name, MediaBackend &backend, const FileServices &files, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_backend(backend), m_files(files)
{
    setObjectName(m_name);
}

MMControl::~MMControl()
{
    shutdown();
}

void MMControl::setDisplay(PictureBox *display)
{
    m_display = display;
}

PictureBox *MMControl::display() const
{
    return m_display;
}

void MMControl::command(const QString &command)
{
    if (m_shutDown)
        return;
    // Noted before it is matched, so the back end also sees commands that are unknown or have no
    // effect, spelled as the screen issued them.
    m_backend.noteCommand(m_name, command, m_fileName);
    const QString verb = command.trimmed().toLower();
    if (verb == QLatin1String("open"))
        open();
    else if (verb == QLatin1String("prev"))
        rewind();
    else if (verb == QLatin1String("play"))
        play();
    else if (verb == QLatin1String("pause"))
        pause();
    else if (verb == QLatin1String("stop"))
        stop();
    else if (verb == QLatin1String("close"))
        close();
    else
        qCDebug(lcMedia) << m_name << "ignores the command" << command;
}

void MMControl::setMode(Mode mode)
{
    // Only crossing the border of Playing is signalled: Playing to Paused emits false, Paused to
    // Stopped emits nothing. The mode is stored first, so a handler that asks for it gets the new
    // one.
    const bool wasPlaying = m_mode == Mode::Playing;
    m_mode = mode;
    if (wasPlaying != (mode == Mode::Playing))
        emit playingChanged(!wasPlaying);
}

void MMControl::open()
{
    // The same file leaves the device as it is, even in the middle of a play. For another file the
    // old medium is closed before the new one is looked at, so if that cannot be opened the device
    // ends up closed.
    if (m_mode != Mode::Closed) {
        if (m_openFile == m_fileName)
            return;
        close();
    }
    const auto type = mediaTypeOf(m_deviceType, m_fileName);
    if (!type)
        return;
    auto source = m_files.openRead(m_fileName);
    if (!source) {
        qCDebug(lcMedia) << m_name << "cannot open" << m_fileName;
        return;
    }
    m_player = m_backend.createPlayer(m_name);
    if (!m_player)
        return;
    connect(m_player.get(), &MediaPlayer::finished, this, &MMControl::onPlayerFinished);
    connect(m_player.get(), &MediaPlayer::failed, this, &MMControl::onPlayerFailed);
    m_openFile = m_fileName;
    // The connections, file name and mode are in place before the player opens, so a failure
    // signalled from inside open() is handled and its Closed is not overwritten by Stopped.
    setMode(Mode::Stopped);
    ++m_openGeneration;
    m_player->open(*type, std::move(source), m_display);
}

void MMControl::rewind()
{
    if (m_mode == Mode::Closed)
        return;
    endPendingPlay(Aborted);
    m_player->rewind();
    setMode(Mode::Stopped);
}

void MMControl::play()
{
    if (m_mode == Mode::Closed)
        return;
    // An earlier play that has not reported yet, running or paused, gets its Superseded posted
    // before the new one becomes pending.
    endPendingPlay(Superseded);
    m_player->play();
    setMode(Mode::Playing);
    m_playPending = true;
}

void MMControl::pause()
{
    // m_playPending is left alone both ways, so a play that is suspended and resumed is still one
    // play: play, pause, pause and the medium's end give a single done(1).
    switch (m_mode) {
    case Mode::Playing:
        m_player->pause();
        setMode(Mode::Paused);
        break;
    case Mode::Paused:
        // A second press of a Pause button resumes, as users expect of it.
        m_player->play();
        setMode(Mode::Playing);
        break;
    case Mode::Stopped:
    case Mode::Closed:
        break;
    }
}

void MMControl::stop()
{
    if (m_mode == Mode::Closed)
        return;
    // A paused player is already halted, but its play is still pending and is reported as aborted
    // below.
    if (m_mode == Mode::Playing)
        m_player->pause();
    endPendingPlay(Aborted);
    setMode(Mode::Stopped);
}

void MMControl::close()
{
    if (m_mode == Mode::Closed)
        return;
    endPendingPlay(Aborted);
    auto player = std::move(m_player);
    // Disconnected before it is closed, so that nothing the player signals while closing comes
    // back into this device.
    player->disconnect(this);
    player->close();
    player.reset();
    m_openFile.clear();
    setMode(Mode::Closed);
    // Outdates a success still in the queue: one posted at generation 1 finds 2 here and is
    // dropped. The Aborted posted above is delivered all the same, as only successes are compared.
    ++m_openGeneration;
}

void MMControl::shutdown()
{
    if (m_shutDown)
        return;
    // Set first, because codes already queued check it on delivery. Only done is silenced:
    // setMode() below still emits playingChanged if a play was running.
    m_shutDown = true;
    m_playPending = false;
    if (m_player) {
        m_player->disconnect(this);
        m_player->close();
        m_player.reset();
    }
    m_openFile.clear();
    setMode(Mode::Closed);
}

void MMControl::endPendingPlay(NotifyCode code)
{
    if (!m_playPending)
        return;
    m_playPending = false;
    postDone(code);
}

void MMControl::postDone(NotifyCode code)
{
    // With this object as the context, Qt discards the queued call if the device is destroyed
    // first. The generation is captured now, to be compared on delivery.
    QMetaObject::invokeMethod(
        this,
        [this, code, generation = m_openGeneration] {
            if (m_shutDown)
                return;
            // A play that ended on a medium closed since then is not reported as
            // a success: a loop in the handler would act on whatever is open now.
            if (code == Successful && generation != m_openGeneration)
                return;
            emit done(qint16(code));
        },
        Qt::QueuedConnection);
}

void MMControl::onPlayerFinished()
{
    // An end that arrives after a stop or a rewind has already reported the play is ignored, and
    // the mode stays as that command left it.
    if (!m_playPending)
        return;
    m_playPending = false;
    setMode(Mode::Stopped);
    postDone(Successful);
}

void MMControl::onPlayerFailed()
{
    qCDebug(lcMedia) << m_name << "cannot play" << m_openFile;
    // A medium that cannot be played behaves as one that could not be opened:
    // nothing reports, and later commands do nothing until the next "Open".
    m_playPending = false;
    if (m_player) {
        m_player->disconnect(this);
        m_player->close();
        // The player is inside its own signal; let it go once that returns.
        m_player.release()->deleteLater();
    }
    m_openFile.clear();
    setMode(Mode::Closed);
}

} // namespace tuxelan
