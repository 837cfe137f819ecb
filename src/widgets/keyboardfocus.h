#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class QKeyEvent;

namespace tuxelan {

class ScreenStack;
class Screen;

// The course from the keyboard, for every screen of one window: Tab and Shift+Tab
// move the focus over the top screen's buttons and clickable pictures in reading
// order (by their rectangles: rows from the top, each row from the left), the
// arrows to the nearest one in their direction, Enter and Space press the focused
// one as a click does, Backspace and Alt+Left press the screen's back button.
// With nothing focused, Enter and Space press the screen's Enter target, where it
// has one (the splash, the introduction, the exit picture).
//
// No focus is given until Tab or an arrow is first pressed in the run; from then
// on a new screen focuses its first button, and a screen on top again focuses the
// button that opened the screen over it. The focused button shows a ring, which
// a mouse click hides until the next key: a user who never presses a key sees
// every screen as it always was.
class KeyboardFocus : public QObject {
    Q_OBJECT
public:
    // `window` is the top-level widget whose keys it serves, `stack` the screens on it.
    KeyboardFocus(QWidget &window, const ScreenStack &stack);

    // `screen` has just become the top screen: new on the stack, or again after the
    // one over it was unloaded.
    void screenShown(Screen *screen, bool fresh);
    // `screen` goes under a new one: its focused button is kept for its return.
    void screenCovered(Screen *screen);
    // The focused widget was hidden: the focus goes to what took its place.
    void focusedWidgetHidden();

    bool keyboardUsed() const { return m_keyboardUsed; }
    // What Tab goes through on `screen`, in reading order.
    static std::vector<QWidget *> focusOrder(const Screen &screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Direction { Left, Right, Up, Down };
    bool handleKey(Screen &screen, const QKeyEvent &key);
    void step(Screen &screen, int delta);
    void move(Screen &screen, Direction direction);
    void focus(QWidget *target);
    QWidget *focused(const Screen &screen) const;
    void updateRing();
    Screen *topScreen() const;

    QWidget &m_window;
    const ScreenStack &m_stack;
    QPointer<QWidget> m_ring;
    // Where the focus last was, on which screen: what takes a hidden button's place.
    QRect m_lastFocusRect;
    QPointer<Screen> m_lastFocusScreen;
    bool m_keyboardUsed = false;
    bool m_ringShown = false;
};

// Presses `target` as a click does: a button's clicked signal, a picture's clicked.
void pressAsClick(QWidget *target);

} // namespace tuxelan
