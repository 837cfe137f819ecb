#include "core/callinbox.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tuxelan {

CallInbox::CallInbox(QObject *parent) : QObject(parent), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wake < 0)
        return;
    // A notifier registers with its thread's event dispatcher when it is made; a thread
    // of our own gets one with its first event loop, which may come later.
    if (!QAbstractEventDispatcher::instance())
        QEventLoop ensureDispatcher;
    m_notifier = new QSocketNotifier(m_wake, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CallInbox::deliver);
}

CallInbox::~CallInbox()
{
    delete m_notifier;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_calls);
    }
    // What the dropped calls hold goes here, outside the lock: letting it go may post.
    dropped.clear();
    if (m_wake >= 0)
        ::close(m_wake);
}

void CallInbox::post(std::function<void()> call)
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    m_calls.push_back(std::move(call));
    if (m_calls.size() > 1)
        return;
    if (m_wake >= 0) {
        setWaiting(true);
        return;
    }
    lock.unlock();
    // Without an eventfd (the process ran out of descriptors) Qt's queue wakes it.
    QMetaObject::invokeMethod(this, &CallInbox::deliver, Qt::QueuedConnection);
}

void CallInbox::deliver()
{
    // One call at a time, so that an event loop a call runs goes on with the next
    // ones in their order, and a call that ends the inbox drops the rest.
    QPointer<CallInbox> alive(this);
    while (alive) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
            if (m_calls.empty() && m_wake >= 0)
                setWaiting(false);
        }
        call();
    }
}

void CallInbox::setWaiting(bool waiting)
{
    // Under the lock: the eventfd is readable exactly while the queue holds a call.
    std::uint64_t count = 1;
    ssize_t done = waiting ? ::write(m_wake, &count, sizeof count) : ::read(m_wake, &count, sizeof count);
    static_cast<void>(done);
}

} // namespace tuxelan
