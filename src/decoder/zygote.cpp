#include "decoder/zygote.h"

#include "sandbox/decoderchannel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/single_threaded.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tuxelan::Zygote {

namespace {

struct Child {
    std::uint32_t number = 0; // the program's
    pid_t pid = -1;
};

// A child's end interrupts the wait for the next request (ppoll), and nothing else.
void childEnded(int) {}

void reap(std::vector<Child> &children)
{
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid <= 0)
            return;
        std::erase_if(children, [pid](const Child &child) { return child.pid == pid; });
    }
}

} // namespace

bool singleThreaded()
{
    return __libc_single_threaded != 0;
}

void serve()
{
    sigset_t childSignal;
    ::sigemptyset(&childSignal);
    ::sigaddset(&childSignal, SIGCHLD);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &childSignal, &before);
    struct sigaction noted {};
    noted.sa_handler = childEnded;
    struct sigaction previous {};
    ::sigaction(SIGCHLD, &noted, &previous);
    // SIGCHLD is let in only while the zygote waits for a request (and does nothing but
    // end the wait): the list of children changes only where the zygote reaps them, so
    // that a pid on it is never another process's.
    sigset_t waiting = before;
    ::sigdelset(&waiting, SIGCHLD);
    std::vector<Child> children;
    for (;;) {
        reap(children);
        pollfd wanted{DecoderChannel::kFd, POLLIN, 0};
        if (::ppoll(&wanted, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(0);
        }
        DecoderChannel::ZygoteRequest request;
        int passed = -1;
        if (!DecoderChannel::receive(DecoderChannel::kFd, &request, sizeof(request), &passed))
            ::_exit(0); // the program closed the channel, or ended
        if (request.op == DecoderChannel::ZygoteOp::End) {
            // Not reaped yet, so the pid is still that child's.
            for (const Child &child : children)
                if (child.number == request.child)
                    ::kill(child.pid, SIGKILL);
        } else if (request.op == DecoderChannel::ZygoteOp::Fork && passed >= 0 && request.child != 0) {
            if (!singleThreaded())
                ::_exit(3); // the program starts its decoding processes itself from now on
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::sigaction(SIGCHLD, &previous, nullptr);
                ::sigprocmask(SIG_SETMASK, &before, nullptr);
                // The zygote's channel closes with it.
                if (::dup2(passed, DecoderChannel::kFd) != DecoderChannel::kFd)
                    ::_exit(3);
                ::close(passed);
                return;
            }
            // A fork that failed closes the child's channel: the program sees it end.
            if (pid > 0)
                children.push_back({request.child, pid});
        }
        if (passed >= 0)
            ::close(passed);
    }
}

} // namespace tuxelan::Zygote
