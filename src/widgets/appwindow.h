#pragma once

#include "widgets/screenstack.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tuxelan {

class KeyboardFocus;
class MMControl;
class Screen;

// The program's one top-level window and its stack of screens. Only the top
// screen is visible and gets input. A screen pushed on top is loaded, shown and
// activated; when a screen is unloaded, what its opener registered runs, and the
// screen that is then on top is activated again. When the last screen goes, the
// window reports that the program has ended.
//
// Besides F11 and Alt+Enter (full screen or window) and Esc (out of the full
// screen), the window's own ways out, Ctrl+Q and a close by the window manager,
// do not close it: they ask the program to leave (leaveRequested), which then
// clears the stack with closeAll().
class AppWindow : public QWidget, public ScreenStack {
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);
    ~AppWindow() override;

    // Shows the window covering the whole screen it is on (also without a window
    // manager), or as a window of exactly the stage's size.
    void showCovering(bool windowed);
    bool isWindowed() const { return m_windowed; }
    // Switches between the full screen and the window (F11, Alt+Enter).
    void toggleWindowed();
    // Brings the window to the front, out of the task bar if it was minimised.
    void bringToFront();

    void push(std::unique_ptr<Screen> screen, std::function<void()> afterUnload) override;
    void remove(Screen *screen) override;
    void announceDevice(MMControl *device) override { emit deviceMade(device); }
    // Unloads every screen, the top one first, without running what their openers
    // registered: devices are closed and timers stopped at once. The window does not
    // report emptied().
    void closeAll();

    Screen *top() const override;
    int depth() const { return int(m_stack.size()); }
    // The screens from the bottom up.
    std::vector<Screen *> screens() const;

signals:
    // The last screen was unloaded: nothing is left to show.
    void emptied();
    // Ctrl+Q or a close from outside (the window manager, Alt+F4): the user wants
    // to leave at once.
    void leaveRequested();
    // A screen on the stack has made a multimedia device.
    void deviceMade(MMControl *device);
    // The window's first frame has been painted and handed to the window system;
    // what need not be ready for it is done from here (the window's icon, say).
    void firstFramePainted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Qt asks this when the focused widget is hidden; the focus moves only as
    // KeyboardFocus says.
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry {
        Screen *screen = nullptr;
        std::function<void()> afterUnload;
    };
    void afterFirstFrame();
    // Centres the window, frame and all, in the work area once the window manager
    // has framed it, looking `tries` more times.
    void centreFrameWhenKnown(int tries);
    void raiseTop();
    void activateTop();

    static constexpr int kReleaseFreedAfterMs = 100;

    void nameAfterTop();

    std::vector<Entry> m_stack;
    KeyboardFocus *m_keys = nullptr;
    bool m_emptied = false;
    bool m_windowed = false;
    QTimer m_releaseFreed;
};

} // namespace tuxelan
