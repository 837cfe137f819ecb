#pragma once

#include "platform/media/mediaplayer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tuxelan {

class FileServices;
class PictureBox;

// The multimedia device of a screen (MMControl1, MMControl2): screens set its
// properties and issue command strings, and hear back through done(code) when a
// play ends. It keeps the device's model (open or closed, playing, paused) and
// drives a MediaPlayer of the back end:
//
//  "Open"   opens FileName as DeviceType; on a device already open on the same
//           file it does nothing; on another file it closes and reopens.
//  "Prev"   rewinds to the first frame, ending a play in progress.
//  "Play"   plays from the current position; done(1) when it reaches the end.
//  "pause"  suspends a play; a second "pause" resumes it.
//  "stop"   ends a play, keeping the position and the picture.
//  "close"  frees the medium and clears the display box.
//
// Commands are matched without regard to letter case; commands to a closed
// device do nothing, and so does everything after a medium fails to open. A play
// that ends early reports done(Aborted) or done(Superseded). done is always
// posted, never emitted from inside a command.
class MMControl : public QObject {
    Q_OBJECT
public:
    enum NotifyCode : qint16 { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };
    enum class Mode { Closed, Stopped, Playing, Paused };

    MMControl(QString name, MediaBackend &backend, const FileServices &files, QObject *parent = nullptr);
    ~MMControl() override;

    const QString &name() const { return m_name; }

    void setDeviceType(const QString &deviceType) { m_deviceType = deviceType; }
    const QString &deviceType() const { return m_deviceType; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &fileName() const { return m_fileName; }
    // hWndDisplay: the picture box clip frames are drawn in.
    void setDisplay(PictureBox *display);
    PictureBox *display() const;
    // Kept for fidelity; every play reports its end whatever Notify says.
    void setNotify(bool notify) { m_notify = notify; }
    bool notify() const { return m_notify; }
    // The device's own buttons are never drawn; Visible is only remembered.
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }

    void command(const QString &command);

    Mode mode() const { return m_mode; }
    // The file the device is open on, empty while closed.
    const QString &openFile() const { return m_openFile; }

    // Closes the device for good without reporting anything: the screen that owns
    // it is being unloaded.
    void shutdown();

signals:
    void done(qint16 notifyCode);
    // The device started playing (Playing) or stopped (paused, stopped, ended, closed).
    void playingChanged(bool playing);

private:
    void setMode(Mode mode);
    void open();
    void rewind();
    void play();
    void pause();
    void stop();
    void close();
    void endPendingPlay(NotifyCode code);
    void postDone(NotifyCode code);
    void onPlayerFinished();
    void onPlayerFailed();

    QString m_name;
    MediaBackend &m_backend;
    const FileServices &m_files;
    QString m_deviceType;
    QString m_fileName;
    QPointer<PictureBox> m_display;
    bool m_notify = false;
    bool m_visible = true;

    std::unique_ptr<MediaPlayer> m_player;
    QString m_openFile;
    Mode m_mode = Mode::Closed;
    bool m_playPending = false; // a play was started and has not reported its end
    quint32 m_openGeneration = 0; // counts opens and closes, to drop stale successes
    bool m_shutDown = false;
};

} // namespace tuxelan
