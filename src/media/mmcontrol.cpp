/*
 * Drives one MediaPlayer from the device's commands and keeps the mode, the open file and the
 * pending play in step with it. open() makes the player; closeMedium(), onPlayerFailed() and
 * shutdown() let it go, so that outside those steps m_player is set exactly when the mode is not
 * Closed, and the other commands test the mode before they use it. A play's end goes through
 * postDone() to the event loop, and done comes out on a later turn.
 */
#include "media/mmcontrol.h"

#include "core/fileservices.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMedia, "tuxelan.media", QtWarningMsg)
// Every device command, under the course's word for it; shown only when asked for
// (QT_LOGGING_RULES="tuxelan.media.commands.debug=true").
Q_LOGGING_CATEGORY(lcCommands, "tuxelan.media.commands", QtWarningMsg)

namespace tuxelan {

namespace {

// A device type that is set decides alone: "WaveAudio" with "a.avi" gives WaveAudio, and an
// unknown type gives nothing even for "a.wav".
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

void MMControl::setMedium(MediaType type, const QString &fileName, VideoDisplay *display)
{
    // An open medium is left as it is: open() finds out about the new file by comparing it with
    // m_openFile.
    m_deviceType = type == MediaType::WaveAudio ? QStringLiteral("WaveAudio") : QStringLiteral("AviVideo");
    m_fileName = fileName;
    m_display = display;
}

void MMControl::setDisplay(VideoDisplay *display)
{
    m_display = display;
}

VideoDisplay *MMControl::display() const
{
    return m_display.get();
}

void MMControl::command(const QString &command)
{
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
        close(TailPolicy::Cut);
    else if (!m_shutDown)
        qCDebug(lcMedia) << m_name << "ignores the command" << command;
}

void MMControl::setMode(Mode mode)
{
    const bool wasPlaying = m_mode == Mode::Playing;
    // Stored before the signal, so a slot that asks for mode() gets the new one. Paused to Stopped
    // emits nothing, as neither is Playing.
    m_mode = mode;
    if (wasPlaying != (mode == Mode::Playing))
        emit playingChanged(!wasPlaying);
}

void MMControl::note(const char *command)
{
    qCDebug(lcCommands).noquote() << m_name << command << m_fileName;
}

void MMControl::openAndPlay(Loop loop)
{
    // When the open fails the mode is Closed, and the two calls after it do nothing.
    open();
    rewind();
    play(loop);
}

void MMControl::playFile(MediaType type, const QString &fileName, VideoDisplay *display, Loop loop)
{
    setMedium(type, fileName, display);
    openAndPlay(loop);
}

void MMControl::playFromStart(Loop loop)
{
    // Since the rewind comes first, a play still pending ends as Aborted, not as Superseded.
    rewind();
    play(loop);
}

void MMControl::open()
{
    if (m_shutDown)
        return;
    note("Open");
    if (m_mode != Mode::Closed) {
        // Only the name is compared: a new type or display alone does not reopen the medium.
        if (m_openFile == m_fileName)
            return;
        // The old medium goes before the new one is tried, so a failure below leaves the device
        // closed.
        closeMedium(TailPolicy::Cut);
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
    // The device counts as open before the player is told to open, so a failed() that came even
    // from inside that call would find a state it can undo.
    m_openFile = m_fileName;
    setMode(Mode::Stopped);
    ++m_openGeneration;
    m_player->open(*type, std::move(source), m_display);
}

void MMControl::rewind()
{
    if (m_shutDown)
        return;
    note("Prev");
    if (m_mode == Mode::Closed)
        return;
    endPendingPlay(Aborted);
    m_player->rewind();
    setMode(Mode::Stopped);
}

void MMControl::play(Loop loop)
{
    if (m_shutDown)
        return;
    note("Play");
    if (m_mode == Mode::Closed)
        return;
    endPendingPlay(Superseded);
    m_player->play();
    setMode(Mode::Playing);
    m_playPending = true;
    m_loop = loop;
}

void MMControl::pause()
{
    if (m_shutDown)
        return;
    note("pause");
    switch (m_mode) {
    case Mode::Playing:
        m_player->pause();
        setMode(Mode::Paused);
        break;
    // Resuming skips play(), which would post Superseded: the play stays pending with its loop and
    // reports one end in all.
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
    if (m_shutDown)
        return;
    note("stop");
    if (m_mode == Mode::Closed)
        return;
    // A paused player already stands still. Without a rewind here, the next play goes on from this
    // position.
    if (m_mode == Mode::Playing)
        m_player->pause();
    endPendingPlay(Aborted);
    setMode(Mode::Stopped);
}

void MMControl::close(TailPolicy tail)
{
    if (m_shutDown)
        return;
    note("close");
    closeMedium(tail);
}

void MMControl::closeMedium(TailPolicy tail)
{
    if (m_mode == Mode::Closed)
        return;
    endPendingPlay(Aborted);
    auto player = std::move(m_player);
    // Disconnected before the close, so nothing the player emits while closing comes back into
    // this device.
    player->disconnect(this);
    player->close(tail);
    player.reset();
    m_openFile.clear();
    setMode(Mode::Closed);
    // A success still queued from this medium now carries an old number: posted at 1, it finds 2
    // after the close and is dropped.
    ++m_openGeneration;
}

void MMControl::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Cleared directly, since endPendingPlay() would post a done.
    m_playPending = false;
    if (m_player) {
        m_player->disconnect(this);
        m_player->close(TailPolicy::Cut);
        m_player.reset();
    }
    m_openFile.clear();
    setMode(Mode::Closed);
}

void MMControl::endPendingPlay(NotifyCode code)
{
    if (!m_playPending)
        return;
    // Clearing the flag makes each play report one end at most; a finished() that arrives later is
    // ignored.
    m_playPending = false;
    postDone(code);
}

void MMControl::postDone(NotifyCode code)
{
    // Generation and loop are captured by value, as they stood when the play ended. With this
    // device as context, the call is dropped if the device is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, code, generation = m_openGeneration, loop = m_loop] {
            if (m_shutDown)
                return;
            // A play that ended on a medium closed since then is not reported as
            // a success: a loop would act on whatever is open now.
            if (code == Successful && generation != m_openGeneration)
                return;
            // A repeat starts before done goes out, so slots find the device playing again, and
            // each round reports its own success.
            if (code == Successful && loop == Loop::Repeat)
                playFromStart(Loop::Repeat);
            emit done(qint16(code));
        },
        Qt::QueuedConnection);
}

void MMControl::onPlayerFinished()
{
    // The play may have been ended by a stop or a rewind while this signal was on its way.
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
        m_player->close(TailPolicy::Cut);
        // The player is inside its own signal; let it go once that returns.
        m_player.release()->deleteLater();
    }
    m_openFile.clear();
    setMode(Mode::Closed);
}

} // namespace tuxelan
