#pragma once

#include <QTimer>

namespace tuxelan {

// A timer driven by its interval alone, as the course's screens use it: setting
// an interval above 0 starts it, 0 stops it.
class IntervalTimer : public QTimer {
    Q_OBJECT
public:
    using QTimer::QTimer;

    void setIntervalMs(int milliseconds)
    {
        if (milliseconds <= 0) {
            stop();
            setInterval(0);
            return;
        }
        start(milliseconds);
    }
    int intervalMs() const { return isActive() ? interval() : 0; }
};

} // namespace tuxelan
