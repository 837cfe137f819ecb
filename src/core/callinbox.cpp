#include "core/callinbox.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

#include <mutex>
#define TUXELAN_HAND_OVER(address) __tsan_release(address)
#define TUXELAN_TAKE_OVER(address) __tsan_acquire(address)
#define TUXELAN_SANITIZED_THREADS
#else
#define TUXELAN_HAND_OVER(address) static_cast<void>(address)
#define TUXELAN_TAKE_OVER(address) static_cast<void>(address)
#endif

namespace tuxelan {

namespace {

const QEvent::Type kCallEvent = QEvent::Type(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
    explicit CallEvent(std::function<void()> call) : QEvent(kCallEvent), m_call(std::move(call)) {}
    void run() { m_call(); }

private:
    std::function<void()> m_call;
};

} // namespace

void CallInbox::post(std::function<void()> call)
{
    auto *event = new CallEvent(std::move(call));
    TUXELAN_HAND_OVER(event);
#ifdef TUXELAN_SANITIZED_THREADS
    // Qt's queue of posted events grows under a lock of Qt's own that the sanitizer does
    // not see; threads that post at once take this one too, so that it sees them ordered.
    static std::mutex posting;
    std::lock_guard lock(posting);
#endif
    QCoreApplication::postEvent(this, event);
}

bool CallInbox::event(QEvent *event)
{
    // Before anything of the event is read.
    TUXELAN_TAKE_OVER(event);
    if (event->type() != kCallEvent)
        return QObject::event(event);
    static_cast<CallEvent *>(event)->run();
    return true;
}

} // namespace tuxelan
