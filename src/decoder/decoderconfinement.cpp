#include "decoder/decoderconfinement.h"

#include "confinement/confinement.h"
#include "pictures/cursorfile.h"
#include "pictures/picturefile.h"
#include "sandbox/decoderchannel.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tuxelan::DecoderConfinement {

namespace {

constexpr rlim_t kMemoryBeyondStart = rlim_t(1) << 30;
constexpr rlim_t kProcessorSeconds = DecoderChannel::kProcessorSeconds;
constexpr rlim_t kOpenFiles = 32;

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// What the process maps once started, where it cannot look: a process started after the
// program confined itself inherits a confinement that lets it read no file, /proc
// included. It maps about 70 MB then.
constexpr rlim_t kStartUnmeasured = rlim_t(256) << 20;

rlim_t addressSpaceNow()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return kStartUnmeasured;
    const rlim_t pages = statm.readLine().split(' ').value(0).toULongLong();
    return pages * rlim_t(::sysconf(_SC_PAGESIZE));
}

bool limit(int resource, rlim_t value)
{
    const rlimit bound{value, value};
    return ::setrlimit(resource, &bound) == 0;
}

QString systemError(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

// The system calls decoding makes once it is prepared (and a zygote's, forking); everything
// else gives EPERM.
QString installFilter(Role role)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return QStringLiteral("seccomp_init failed");
    // apply() gives up privileges itself: the library would ask for it again (prctl),
    // which the filter a zygote's child inherits refuses.
    int result = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 0);
    auto rule = [&](int syscall, std::initializer_list<scmp_arg_cmp> conditions = {},
                    uint32_t action = SCMP_ACT_ALLOW) {
        if (result == 0)
            result = ::seccomp_rule_add_array(filter, action, syscall, unsigned(conditions.size()), conditions.begin());
    };
    for (const int syscall : {SCMP_SYS(mmap),
                              SCMP_SYS(munmap),
                              SCMP_SYS(mremap),
                              SCMP_SYS(mprotect),
                              SCMP_SYS(brk),
                              SCMP_SYS(madvise),
                              SCMP_SYS(futex),
                              SCMP_SYS(set_robust_list),
                              SCMP_SYS(rseq),
                              SCMP_SYS(sched_yield),
                              SCMP_SYS(sched_getaffinity),
                              SCMP_SYS(getpid),
                              SCMP_SYS(gettid),
                              SCMP_SYS(getrandom),
                              SCMP_SYS(clock_gettime),
                              SCMP_SYS(clock_getres),
                              SCMP_SYS(gettimeofday),
                              SCMP_SYS(nanosleep),
                              SCMP_SYS(clock_nanosleep),
                              SCMP_SYS(setitimer),
                              SCMP_SYS(rt_sigreturn),
                              SCMP_SYS(rt_sigprocmask),
                              SCMP_SYS(rt_sigaction),
                              SCMP_SYS(sigaltstack),
                              SCMP_SYS(restart_syscall),
                              SCMP_SYS(memfd_create),
                              SCMP_SYS(ftruncate),
                              SCMP_SYS(pwrite64),
                              SCMP_SYS(fstat),
                              SCMP_SYS(close),
                              SCMP_SYS(exit),
                              SCMP_SYS(exit_group)})
        rule(syscall);
    // Messages on the channel only; lines on stderr only (the C library's last words).
    rule(SCMP_SYS(recvmsg), {SCMP_A0(SCMP_CMP_EQ, DecoderChannel::kFd)});
    rule(SCMP_SYS(sendmsg), {SCMP_A0(SCMP_CMP_EQ, DecoderChannel::kFd)});
    rule(SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)});
    rule(SCMP_SYS(writev), {SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)});
    // The C library's fstat() of a descriptor, not a path.
    rule(SCMP_SYS(newfstatat), {SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_ADD_SEALS, F_GET_SEALS})
        rule(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command))});
    rule(SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    // Threads (Qt converts large pictures on several), never processes; the C library
    // falls back to clone() when clone3(), whose flags a filter cannot see, is missing.
    rule(SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    rule(SCMP_SYS(clone3), {}, SCMP_ACT_ERRNO(ENOSYS));
    // Signals to itself only: abort(). (pwrite64 writes its memory files: no other
    // descriptor it holds can be written at an offset.)
    rule(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))});
    if (role == Role::Zygote) {
        // The C library's fork(): a copy of the process, with nothing shared and no new
        // namespace. (Its children's own filter allows threads only.)
        rule(SCMP_SYS(clone),
             {SCMP_A0(SCMP_CMP_MASKED_EQ, ~scmp_datum_t(CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | CSIGNAL), 0)});
        // A child's channel becomes its kFd; the child installs its own filter.
        rule(SCMP_SYS(dup2), {SCMP_A1(SCMP_CMP_EQ, DecoderChannel::kFd)});
        rule(SCMP_SYS(seccomp), {SCMP_A0(SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER)});
        // Waiting for the program's requests and for its children's ends; killing a
        // child it has not reaped yet.
        rule(SCMP_SYS(ppoll));
        rule(SCMP_SYS(wait4));
        rule(SCMP_SYS(kill), {SCMP_A1(SCMP_CMP_EQ, SIGKILL)});
        // A child's abort(), which its own filter allows to itself only.
        rule(SCMP_SYS(tgkill), {SCMP_A2(SCMP_CMP_EQ, SIGABRT)});
    }
    if (result == 0)
        result = ::seccomp_load(filter);
    ::seccomp_release(filter);
    return result == 0
               ? QString()
               : QStringLiteral("the system call filter: %1").arg(QString::fromLocal8Bit(std::strerror(-result)));
}

} // namespace

void prepare()
{
    QImage drawing(16, 16, QImage::Format_RGB32);
    drawing.fill(Qt::darkCyan);
    for (const char *format : {"JPEG", "BMP", "PNG"})
        PictureFile::fromData(encoded(drawing, format));
    // Bytes no reader takes: every reader there is is asked, and so loaded.
    PictureFile::fromData(QByteArrayLiteral("not a picture at all"));
    CursorFile::parse(QByteArray());
    QThreadPool::globalInstance();
    QThread::idealThreadCount();
}

Outcome apply(bool landlock, Role role)
{
    Outcome outcome;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers reserve terabytes of address space for themselves.)
    if (const rlim_t now = addressSpaceNow(); now == 0 || !limit(RLIMIT_AS, now + kMemoryBeyondStart)) {
        outcome.failure = systemError("capping its memory");
        return outcome;
    }
#endif
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    if (!limit(RLIMIT_CPU, rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + kProcessorSeconds)
        || !limit(RLIMIT_CORE, 0) || !limit(RLIMIT_NOFILE, kOpenFiles)) {
        outcome.failure = systemError("capping its processor time and descriptors");
        return outcome;
    }
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        outcome.failure = systemError("giving up privileges");
        return outcome;
    }
    if (landlock) {
        // No path allowed: no file can be opened, made, or run.
        const Confinement::Outcome restricted = Confinement::apply(Confinement::Rules());
        if (restricted.kind == Confinement::Outcome::Kind::Confined)
            outcome.landlockAbi = restricted.abi;
    }
    outcome.failure = installFilter(role);
    outcome.confined = outcome.failure.isEmpty();
    return outcome;
}

QString confineForkedChild()
{
    return installFilter(Role::Decoder);
}

} // namespace tuxelan::DecoderConfinement
