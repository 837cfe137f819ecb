#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tuxelan::testing {

// A private X server (Xvfb) for the runs that start the program, or anything else, on a
// real window system; optionally with a window manager (openbox). Xvfb picks a free
// display itself and names it once it takes clients (-displayfd), so that any number
// of these run side by side. Both servers end with the object.
//
// The waits poll what can be seen (a window, the screen, a tool's answer) instead of
// sleeping for a time that is too long on a fast machine and too short on a busy one.
class TestDisplay {
public:
    explicit TestDisplay(QSize size = QSize(1024, 768));
    ~TestDisplay();
    TestDisplay(const TestDisplay &) = delete;
    TestDisplay &operator=(const TestDisplay &) = delete;

    // What start() needs and misses ("Xvfb", "xdotool"...), or an empty string; for a skip.
    static QString missingTools(const QStringList &tools);

    // Starts the server and waits until it takes clients. False when Xvfb is missing or
    // does not start.
    bool start();
    // Starts openbox on the display and waits until it answers (wmctrl -m).
    bool startWindowManager();

    // The display's name, ":N".
    QString name() const { return m_name; }
    QSize size() const { return m_size; }
    // `base` with DISPLAY set to this display and Qt on its xcb platform.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs a tool on the display; its standard output, or a null string when it failed.
    QString run(const QString &tool, const QStringList &arguments) const;
    // The whole screen (xwd -root); null when xwd failed.
    QImage screenshot() const;
    // Moves the pointer to `at` and clicks; true once the click was sent.
    bool click(QPoint at) const;
    // Presses keys (xdotool key names, apart by spaces: "alt+f Return"), or types `text`,
    // into the window with the input focus, `delayMs` apart; true once they were sent.
    bool keys(const QString &names, int delayMs = 60) const;
    bool type(const QString &text, int delayMs = 20) const;

    // (The time-outs are for a machine under load: a wait ends as soon as it can.)
    // The id of the first window whose name matches `pattern` (xdotool search), waiting
    // for it up to `timeoutMs`; empty when none came.
    QString waitForWindow(const QString &pattern, bool onlyVisible = false, int timeoutMs = 30000) const;
    // Waits until the screen is no longer `before` and then is the same in two
    // screenshots in a row; a screen with a clip playing never holds still and counts as
    // shown `settleMs` after it changed. The last screenshot; null when the screen did
    // not change within `timeoutMs`. With a null `before`, any screen counts as new.
    QImage waitForNewScreen(const QImage &before, int timeoutMs = 30000, int settleMs = 1000) const;
    // The ids of the windows whose name matches `pattern` (xdotool search), now.
    QStringList windows(const QString &pattern, bool onlyVisible = false) const;
    // Waits until `window` has the input focus (with a window manager: until it is the
    // active window), so that keys sent then reach it.
    bool waitForFocus(const QString &window, int timeoutMs = 10000) const;
    // Clicks and waits for what the click shows (waitForNewScreen).
    bool clickAndWait(QPoint at, int timeoutMs = 30000) const;

private:
    void stop(QProcess &process);

    QSize m_size;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
};

} // namespace tuxelan::testing
