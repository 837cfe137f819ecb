#pragma once

#include <QPointer>
#include <QString>
#include <QtGlobal>

namespace tuxelan {

struct AppState;
class FileServices;
class MMControl;
class PictureButton;

// The background music: the looping track, the music buttons' toggle and redraw,
// and the silencing of the music by the viewers that play sound of their own. One
// instance lives as long as the program and every screen is given it; the main
// menu lends it its device (MMControl1) while it is loaded. Without a device (no
// main menu yet, or tests of a single screen) the music is only its flag and the
// buttons' picture.
class BackgroundMusic {
public:
    BackgroundMusic(AppState &state, const FileServices &files);

    // The device the music plays on, until the screen that owns it goes.
    void setDevice(MMControl *device);
    MMControl *device() const;

    // Starts the track: MusicOn -1, open, rewind, play, then Notify on. The track
    // repeats after each play that ran to its end.
    void start();
    // A click on a music button anywhere: off when on, on (from the start) when off.
    // The device's calls come first, then the button's picture, then the flag.
    void toggle(PictureButton &button);
    // Loads the music button's picture from MusicOn, as every screen with one does
    // when it becomes active.
    void redrawButton(PictureButton &button) const;

    // The music button picture for the current state of MusicOn.
    static QString buttonPictureTail(qint16 musicOn);

    // Screens that silence the music, and what they do when.
    enum class Silencer { Summary, Lesson, Clip, Slides };
    // During the screen's load: stop, then MusicOn 0.
    void silenceOnLoad(Silencer screen);
    // When the screen is activated: close, stop then close, or stop.
    void silenceOnActivate(Silencer screen);

private:
    AppState &m_state;
    const FileServices &m_files;
    QPointer<MMControl> m_device;
};

} // namespace tuxelan
