#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tuxelan {

class Screen;

// The program's one top-level window and its stack of screens. Only the top
// screen is visible and gets input. A screen pushed on top is loaded, shown and
// activated; when a screen is unloaded, what its opener registered runs, and the
// screen that is then on top is activated again. When the last screen goes, the
// window reports that the program has ended.
class AppWindow : public QWidget {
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

    void push(std::unique_ptr<Screen> screen, std::function<void()> afterUnload);
    void remove(Screen *screen);

    Screen *top() const;
    int depth() const { return int(m_stack.size()); }
    // The screens from the bottom up.
    std::vector<Screen *> screens() const;

signals:
    // The last screen was unloaded: nothing is left to show.
    void emptied();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry {
        Screen *screen = nullptr;
        std::function<void()> afterUnload;
    };
    void raiseTop();
    void activateTop();

    std::vector<Entry> m_stack;
    bool m_emptied = false;
    bool m_windowed = false;
};

} // namespace tuxelan
