#pragma once

#include <QObject>

#include <functional>

namespace tuxelan {

// Runs the calls posted to it, from any thread, on the thread it lives on, in the order
// they were posted; calls still queued when it goes are dropped with it. It is how the
// media back end's threads hand work to each other (a handle to its worker, a worker to
// its handle, the sound output to an engine).
//
// Qt orders a posted event after the post with a lock of its own; ThreadSanitizer cannot
// see that lock (Qt is not built with it), so each call is marked as handed over from
// the posting thread to this one, and the sanitizer sees what the lock does.
class CallInbox : public QObject {
public:
    using QObject::QObject;

    void post(std::function<void()> call);

protected:
    bool event(QEvent *event) override;
};

} // namespace tuxelan
