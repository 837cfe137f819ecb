/*
 * Logs each failed read and hands the first of a run to a handler, both kept in one mutex-guarded
 * state.
 */
#include "disc/readerrors.h"

#include <QLoggingCategory>
#include <QMutex>

Q_LOGGING_CATEGORY(lcReadErrors, "tuxelan.disc", QtWarningMsg)

namespace tuxelan::ReadErrors {

namespace {

struct State {
    QMutex mutex;
    std::function<void(const QString &, const QString &)> handler;
    bool told = false;
};

State &state()
{
    static State instance;
    return instance;
}

} // namespace

void report(const QString &disc, const QString &file)
{
    qCInfo(lcReadErrors, "%s: %s could not be read (input/output error)", qPrintable(disc), qPrintable(file));
    std::function<void(const QString &, const QString &)> handler;
    {
        State &s = state();
        const QMutexLocker lock(&s.mutex);
        if (s.told || !s.handler)
            return;
        // Set under the lock that tested it, so two threads failing together make one call.
        s.told = true;
        handler = s.handler;
    }
    // Called on a copy, unlocked: the mutex is not recursive, so a handler calling back in here
    // would deadlock.
    handler(disc, file);
}

void setHandler(std::function<void(const QString &disc, const QString &file)> handler)
{
    State &s = state();
    const QMutexLocker lock(&s.mutex);
    s.handler = std::move(handler);
    s.told = false;
}

} // namespace tuxelan::ReadErrors
