/*
 * Carries signal numbers from a handler to the event loop through a pipe kept in file-level
 * variables. The constructor makes the pipe and its notifier before installing the handlers, and
 * the destructor puts the old handlers back before closing the pipe, so that the handler has an
 * open end to write to. readPending() then emits received() once for each byte.
 */
#include "desktop/quitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tuxelan {

namespace {

// The pipe's ends, for the handler: a signal handler can reach nothing else.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;
struct sigaction g_previous[NSIG];

extern "C" void noteSignal(int signalNumber)
{
    // write() may change errno under the code that the signal interrupted, so the old value is put
    // back at the end.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe means the program already has signals to read: dropping this one
    // loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent), m_signals(signalNumbers)
{
    int ends[2];
    // A write end other than -1 belongs to a living instance; this one then stays inactive and
    // changes no handler.
    if (g_writeEnd != -1 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : std::as_const(m_signals))
        ::sigaction(signalNumber, &action, &g_previous[signalNumber]);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (int signalNumber : std::as_const(m_signals))
        ::sigaction(signalNumber, &g_previous[signalNumber], nullptr);
    delete m_notifier;
    ::close(g_readEnd);
    ::close(g_writeEnd);
    g_readEnd = -1;
    g_writeEnd = -1;
}

void QuitSignals::readPending()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t count = ::read(g_readEnd, bytes, sizeof bytes);
        // Both ends are non-blocking, so an emptied pipe gives -1 here instead of stalling the
        // event loop.
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
    }
}

} // namespace tuxelan
