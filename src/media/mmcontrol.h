#pragma once

#include "media/mediaplayer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tuxelan {

class FileServices;

// The multimedia device of a screen (MMControl1, MMControl2): screens give it a
// medium and drive it with typed calls, and hear back through done(code) when a
// play ends. It keeps the device's model (open or closed, playing, paused) and
// drives a MediaPlayer of the back end. Each call is one of the course's device
// commands, named in brackets, and logs under that word:
//
//  open    ["Open"]  opens the medium; on a device already open on the same
//                    file it does nothing; on another file it closes and reopens.
//  rewind  ["Prev"]  rewinds to the first frame, ending a play in progress.
//  play    ["Play"]  plays from the current position; done(1) when it reaches
//                    the end. A play with Loop::Repeat starts again from the first
//                    frame after each play that ran to its end ("Prev", "Play").
//  pause   ["pause"] suspends a play; a second pause resumes it.
//  stop    ["stop"]  ends a play, keeping the position and the picture.
//  close   ["close"] frees the medium and clears the display box; the caller
//                    says whether the sound already sent out is still heard.
//
// Calls to a closed device do nothing, and so does everything after a medium
// fails to open. A play that ends early reports done(Aborted) or done(Superseded).
// done is always posted, never emitted from inside a call, and a play's success is
// never reported once its medium has been closed.
class MMControl : public QObject {
    Q_OBJECT
public:
    enum NotifyCode : qint16 { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };
    enum class Mode { Closed, Stopped, Playing, Paused };
    // Whether a play that ran to its end starts again.
    enum class Loop { Once, Repeat };

    MMControl(QString name, MediaBackend &backend, const FileServices &files, QObject *parent = nullptr);
    ~MMControl() override;

    const QString &name() const { return m_name; }

    // Background sound (the music, a looping sound behind a screen) plays on while
    // nobody watches: its plays do not keep the screen awake. Clips and narrations are
    // played for the user, and a device is one of those unless its screen says so.
    void setBackgroundSound(bool background) { m_backgroundSound = background; }
    bool isBackgroundSound() const { return m_backgroundSound; }

    // The medium: what the next open opens, and the box its frames are drawn in
    // (hWndDisplay; none for a sound).
    void setMedium(MediaType type, const QString &fileName, VideoDisplay *display = nullptr);
    // The file alone, for a device that keeps its type and box.
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &fileName() const { return m_fileName; }
    // DeviceType as the course names it ("WaveAudio", "AviVideo"); empty lets the
    // file's extension decide.
    void setDeviceType(const QString &deviceType) { m_deviceType = deviceType; }
    const QString &deviceType() const { return m_deviceType; }
    void setDisplay(VideoDisplay *display);
    VideoDisplay *display() const;
    // Kept for fidelity; every play reports its end whatever Notify says.
    void setNotify(bool notify) { m_notify = notify; }
    bool notify() const { return m_notify; }
    // The device's own buttons are never drawn; Visible is only remembered.
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }

    void open();
    void rewind();
    void play(Loop loop = Loop::Once);
    void pause();
    void stop();
    void close(TailPolicy tail);

    // The course's way of starting a medium from its beginning: open, rewind, play.
    void openAndPlay(Loop loop);
    // setMedium, then open, rewind, play.
    void playFile(MediaType type, const QString &fileName, VideoDisplay *display, Loop loop);
    // rewind, play: a play again from the first frame, on the medium open now.
    void playFromStart(Loop loop = Loop::Once);

    // A device command by the course's word, without regard to letter case
    // ("Open", "Prev", "Play", "pause", "stop", "close"; a close cuts the sound).
    // Unknown words do nothing.
    void command(const QString &command);

    Mode mode() const { return m_mode; }
    // The file the device is open on, empty while closed.
    const QString &openFile() const { return m_openFile; }

    // Closes the device for good without reporting anything: the screen that owns
    // it is being unloaded. The sound stops at once.
    void shutdown();

signals:
    void done(qint16 notifyCode);
    // The device started playing (Playing) or stopped (paused, stopped, ended, closed).
    void playingChanged(bool playing);

private:
    void setMode(Mode mode);
    // Logs the command the device acts on, under the course's word.
    void note(const char *command);
    void closeMedium(TailPolicy tail);
    void endPendingPlay(NotifyCode code);
    void postDone(NotifyCode code);
    void onPlayerFinished();
    void onPlayerFailed();

    QString m_name;
    MediaBackend &m_backend;
    const FileServices &m_files;
    QString m_deviceType;
    QString m_fileName;
    VideoDisplayRef m_display;
    bool m_notify = false;
    bool m_visible = true;
    bool m_backgroundSound = false;

    std::unique_ptr<MediaPlayer> m_player;
    QString m_openFile;
    Mode m_mode = Mode::Closed;
    bool m_playPending = false; // a play was started and has not reported its end
    Loop m_loop = Loop::Once;     // of the play in progress
    quint32 m_openGeneration = 0; // counts opens and closes, to drop stale successes
    bool m_shutDown = false;
};

} // namespace tuxelan
