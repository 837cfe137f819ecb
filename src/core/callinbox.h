#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace tuxelan {

// Runs the calls posted to it, from any thread, on the thread it lives on, in the order
// they were posted; calls still queued when it goes are dropped with it. It is how the
// program's threads hand work to each other (a media handle to its worker, a worker to
// its handle, the sound output to an engine, a decoding thread a picture to its box).
//
// The calls wait in a queue of its own under a standard lock, and an eventfd, readable
// while the queue holds a call, wakes the inbox's thread through a socket notifier made
// there (a child of the inbox, so it follows the inbox to another thread). Nothing of
// the hand-over goes through Qt's queue of posted events: the thread sanitizer sees the
// lock that orders each call after its post, where it could not see Qt's.
class CallInbox : public QObject {
public:
    explicit CallInbox(QObject *parent = nullptr);
    ~CallInbox() override;

    void post(std::function<void()> call);

private:
    void deliver();
    void setWaiting(bool waiting);

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    bool m_closed = false;
    int m_wake = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tuxelan
