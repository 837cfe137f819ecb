#pragma once

#include <functional>
#include <memory>

namespace tuxelan {

class MMControl;
class Screen;

// What a screen asks of the stack it is on: to push a screen on top of it, to take
// it off, and to hear of the multimedia devices it makes. The program's window is
// the one stack (AppWindow); a screen knows it only through this interface.
class ScreenStack {
public:
    virtual ~ScreenStack() = default;

    // Puts `screen` on top: it is loaded, shown and activated; `afterUnload` runs
    // once it has been unloaded (empty for a screen shown modeless).
    virtual void push(std::unique_ptr<Screen> screen, std::function<void()> afterUnload) = 0;
    // Takes `screen` off the stack, from under others too.
    virtual void remove(Screen *screen) = 0;
    // The screen on top, or null when the stack is empty.
    virtual Screen *top() const = 0;
    // A screen on the stack has made a multimedia device.
    virtual void announceDevice(MMControl *device) = 0;
};

} // namespace tuxelan
