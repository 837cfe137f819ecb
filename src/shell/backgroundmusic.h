#pragma once

#include <QString>
#include <QtGlobal>

namespace tuxelan {

class MMControl;
class PictureButton;
struct ScreenContext;

// The one background music device of the program, owned by the main menu and
// reached by every other screen through the screen context while the main menu is
// loaded: the looping track, the music buttons' toggle and redraw, and the
// silencing of the music by the viewers that play sound of their own.
class BackgroundMusic {
public:
    BackgroundMusic(ScreenContext &context, MMControl &device);
    ~BackgroundMusic();

    MMControl &device() const { return m_device; }

    // Starts the track: MusicOn -1, open, rewind, play, then Notify on. The track
    // repeats after each play that ran to its end.
    void start();
    // A click on a music button: off when on, on (from the start) when off. The
    // device's commands come first, then the button's picture, then the flag.
    void toggle(PictureButton &button);

    // The music button picture for the current state of MusicOn.
    static QString buttonPictureTail(qint16 musicOn);

    // Screens that silence the music, and what they send when.
    enum class Silencer { Summary, Lesson, Clip, Slides };
    // During the screen's load: stop, then MusicOn 0.
    static void silenceOnLoad(ScreenContext &context, Silencer screen);
    // When the screen is activated: close, stop then close, or stop.
    static void silenceOnActivate(ScreenContext &context, Silencer screen);

private:
    ScreenContext &m_context;
    MMControl &m_device;
};

// Loads the music button's picture from MusicOn, as every screen with one does
// when it becomes active.
void redrawMusicButton(const ScreenContext &context, PictureButton &button);
// A click on a music button anywhere: the toggle of the main menu's music. Without
// a main menu (tests of a single screen) only the flag and the picture change.
void toggleMusic(ScreenContext &context, PictureButton &button);

} // namespace tuxelan
