#include "sandbox/decoderprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

Q_LOGGING_CATEGORY(lcDecoder, "tuxelan.decoder", QtWarningMsg)

namespace tuxelan::DecoderProcess {

namespace {

using DecoderChannel::Kind;

// Two pictures decode side by side, as a dual view's do; each process is one decode at
// a time.
constexpr int kMaxProcesses = 2;
// How long a process may take to start and confine itself.
constexpr int kStartMs = 10000;
constexpr int kDefaultDeadlineMs = 3000;
// Processes kept waiting for the next medium: as many as a screen opens at once.
constexpr int kMaxSpareSessions = 2;
// Starts that fail one after the other before decoding is given up.
constexpr int kMaxFailedStarts = 3;

struct Process {
    pid_t pid = -1; // a child of the zygote's: 0 until it says its own, for the log
    int fd = -1;
    bool ready = false;
    int bytes = -1;          // the memory file its pictures' bytes go in, made with the first
    std::uint32_t child = 0; // the zygote's child of that number; 0: started by the program
};

QString describeStatus(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("it exited with status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("it was ended by signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    return QStringLiteral("it stopped");
}

// Whether the channel has a message before `deadline`; false when it closed or the
// time ran out.
bool waitForMessage(int fd, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, int(qMin<qint64>(deadline.remainingTime(), 60000)));
        if (ready > 0)
            return (wanted.revents & POLLIN) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && deadline.hasExpired())
            return false;
    }
}

class Pool {
public:
    // A process ready for an item, waiting for one to be free, or started when fewer
    // than the most run; false when none can be had (decoding is off, or it did not start).
    bool acquire(Process *process, int *deadlineMs)
    {
        {
            std::unique_lock lock(m_mutex);
            while (!m_off && m_idle.empty() && m_running >= kMaxProcesses)
                m_freed.wait(lock);
            if (m_off)
                return false;
            *deadlineMs = m_deadlineMs;
            if (!m_idle.empty()) {
                *process = m_idle.back();
                m_idle.pop_back();
            } else {
                ++m_running;
            }
        }
        if (process->pid < 0)
            *process = spawn();
        if (process->pid >= 0 && (process->ready || becomeReady(*process)))
            return true;
        done(*process, false);
        return false;
    }

    // A process idle now that has said it is ready, without waiting or starting one
    // (one started ahead is idle before it is ready); false when there is none.
    bool takeIdle(Process *process, int *deadlineMs)
    {
        std::unique_lock lock(m_mutex);
        if (m_off)
            return false;
        const auto ready = std::find_if(m_idle.rbegin(), m_idle.rend(), [](const Process &idle) { return idle.ready; });
        if (ready == m_idle.rend())
            return false;
        *process = *ready;
        m_idle.erase(std::next(ready).base());
        *deadlineMs = m_deadlineMs;
        return true;
    }

    enum class Sent { Yes, NotDecoded, Lost };

    // The request and its bytes: sent; not sent, the process still fine (the item is
    // not decoded); or the process lost.
    Sent sendRequest(Process &process, Kind kind, const QByteArray &bytes, int deadlineMs)
    {
        if (!writeBytes(process, bytes)) {
            if (process.bytes >= 0)
                ::close(std::exchange(process.bytes, -1));
            return Sent::NotDecoded;
        }
        DecoderChannel::Request request;
        request.kind = kind;
        request.deadlineMs = std::uint32_t(deadlineMs);
        request.size = std::uint64_t(bytes.size());
        return DecoderChannel::send(process.fd, &request, sizeof(request), process.bytes) ? Sent::Yes : Sent::Lost;
    }

    // The answer to the request sent, before `deadline`; false when the process is lost
    // (it crashed, hung, or said what it may not).
    bool receiveAnswer(Process &process, const QDeadlineTimer &deadline, int maxSide, Decoded *decoded)
    {
        if (!waitForMessage(process.fd, deadline))
            return false;
        DecoderChannel::Reply reply;
        int output = -1;
        if (!DecoderChannel::receive(process.fd, &reply, sizeof(reply), &output))
            return false;
        // A picture's file passed ahead is mapped while the process writes the picture.
        DecoderChannel::PictureAhead ahead;
        if (reply.decoded == DecoderChannel::kAhead) {
            if (!ahead.map(std::exchange(output, -1), reply, maxSide) || !waitForMessage(process.fd, deadline)
                || !DecoderChannel::receive(process.fd, &reply, sizeof(reply), &output))
                return false;
            if (reply.decoded != 0 && output < 0) {
                decoded->picture = ahead.take(reply);
                decoded->hotspot = QPoint(reply.hotspotX, reply.hotspotY);
                return !decoded->picture.isNull();
            }
        }
        if (reply.decoded == 0) {
            if (output >= 0)
                ::close(output);
            return true;
        }
        if (output < 0)
            return false; // not what the process says: it is not trusted with more
        decoded->picture = DecoderChannel::pictureFromMemoryFile(output, reply, maxSide);
        ::close(output);
        if (decoded->picture.isNull())
            return false;
        decoded->hotspot = QPoint(reply.hotspotX, reply.hotspotY);
        return true;
    }

    // A process done with an item: idle again, or, lost, ended (the next item starts
    // another).
    void done(Process &process, bool alive)
    {
        if (!alive && process.bytes >= 0)
            ::close(std::exchange(process.bytes, -1));
        if (!alive && process.pid >= 0 && process.ready) {
            // (Not in the log's arguments: those are not evaluated when it is off.)
            const pid_t pid = process.pid;
            const QString what = retire(process);
            qCDebug(lcDecoder, "the decoding process %d ended on an item (%s); the next item starts another", int(pid),
                    qPrintable(what));
        }
        std::unique_lock lock(m_mutex);
        if (alive) {
            m_idle.push_back(process);
        } else {
            --m_running;
        }
        m_freed.notify_one();
    }

    void prestart()
    {
        startZygote();
        prestartSession();
        {
            std::unique_lock lock(m_mutex);
            if (m_off || m_running >= kMaxProcesses)
                return;
            ++m_running;
        }
        const Process process = spawn();
        std::unique_lock lock(m_mutex);
        if (process.pid >= 0)
            m_idle.push_back(process);
        else
            --m_running;
    }

    // A process for a medium: one that is waiting (given back by the last medium, or
    // started ahead), or a new one; ready, or none.
    Process takeForSession()
    {
        Process process;
        {
            std::unique_lock lock(m_mutex);
            if (m_off)
                return process;
            if (!m_spares.empty()) {
                process = m_spares.back();
                m_spares.pop_back();
            }
        }
        if (process.pid < 0)
            process = spawn();
        if (process.pid >= 0 && !process.ready && !becomeReady(process))
            process = Process();
        prestartSession();
        return process;
    }

    // A process whose medium ended as it should waits for the next one; beyond the
    // spares kept, it is ended.
    void giveBack(Process process)
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_off && int(m_spares.size()) < kMaxSpareSessions) {
                m_spares.push_back(process);
                return;
            }
        }
        retire(process);
    }

    // Closes the channel and ends the process; what became of it, for the log.
    QString retire(Process &process)
    {
        ::close(process.fd);
        if (process.child != 0) {
            // The zygote's child is the zygote's to end (and the program may not signal
            // it: it was not started under the program's confinement).
            const bool asked = endChild(process.child);
            process = Process();
            return asked ? QStringLiteral("its zygote ended it") : QStringLiteral("its zygote had ended");
        }
        // Refused for a process started before the program confined itself; that one
        // ends itself when its deadline passes, or at the end of its channel.
        ::kill(process.pid, SIGKILL);
        int status = 0;
        QString what = QStringLiteral("no answer");
        if (::waitpid(process.pid, &status, WNOHANG) == process.pid) {
            what = describeStatus(status);
        } else {
            std::unique_lock lock(m_mutex);
            m_ended.push_back(process.pid);
        }
        process = Process();
        return what;
    }

    int deadlineMs()
    {
        std::unique_lock lock(m_mutex);
        return m_deadlineMs;
    }

    QString program()
    {
        std::unique_lock lock(m_mutex);
        if (m_program.isEmpty()) {
            const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            for (const QString &path : candidates(QFileInfo(self).absolutePath()))
                if (QFileInfo(path).isExecutable()) {
                    m_program = path;
                    break;
                }
        }
        return m_program;
    }

    void setProgram(const QString &path)
    {
        std::unique_lock lock(m_mutex);
        m_program = path;
    }

    void setDeadlineMs(int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        m_deadlineMs = milliseconds;
    }

    // The zygote starts now, if it has not, without waiting for it.
    void startZygote()
    {
        std::unique_lock lock(m_zygoteMutex);
        if (m_zygote == ZygoteState::NotStarted)
            startZygoteLocked();
    }

private:
    enum class ZygoteState { NotStarted, Running, Gone };

    // A child of the zygote when there is one, else a process started by the program.
    Process spawn()
    {
        reapEnded();
        Process process = forkFromZygote();
        if (process.fd >= 0)
            return process;
        QString failure;
        process = execute(false, &failure);
        if (process.pid < 0)
            failedStart(failure);
        return process;
    }

    void startZygoteLocked()
    {
        QString failure;
        const Process zygote = execute(true, &failure);
        m_zygote = zygote.pid >= 0 ? ZygoteState::Running : ZygoteState::Gone;
        m_zygotePid = zygote.pid;
        m_zygoteFd = zygote.fd;
        if (zygote.pid < 0)
            qCDebug(lcDecoder, "no zygote (%s): decoding processes are started one by one", qPrintable(failure));
    }

    // Whether the zygote ended (it hung up on its channel); its children run on.
    bool zygoteEndedLocked()
    {
        if (m_zygote != ZygoteState::Running)
            return m_zygote == ZygoteState::Gone;
        pollfd state{m_zygoteFd, 0, 0};
        if (::poll(&state, 1, 0) <= 0 || (state.revents & (POLLHUP | POLLERR)) == 0)
            return false;
        zygoteGoneLocked();
        return true;
    }

    void zygoteGoneLocked()
    {
        Process zygote;
        zygote.pid = m_zygotePid;
        zygote.fd = m_zygoteFd;
        m_zygote = ZygoteState::Gone;
        m_zygotePid = m_zygoteFd = -1;
        const QString what = retire(zygote);
        qCDebug(lcDecoder, "the zygote ended (%s): decoding processes are started one by one from now on",
                qPrintable(what));
    }

    // Asks the zygote for a child; none (no channel) without a zygote. Sent at once
    // while the zygote still starts: it forks the child once it is confined.
    Process forkFromZygote()
    {
        Process process;
        std::unique_lock lock(m_zygoteMutex);
        if (m_zygote == ZygoteState::NotStarted)
            startZygoteLocked();
        int ends[2];
        if (zygoteEndedLocked() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return process;
        DecoderChannel::ZygoteRequest request;
        request.op = DecoderChannel::ZygoteOp::Fork;
        request.child = ++m_lastChild;
        const bool sent = DecoderChannel::send(m_zygoteFd, &request, sizeof(request), ends[1]);
        ::close(ends[1]);
        if (!sent) {
            ::close(ends[0]);
            zygoteGoneLocked();
            return process;
        }
        process.pid = 0;
        process.fd = ends[0];
        process.child = request.child;
        return process;
    }

    // Whether the zygote was there to be asked.
    bool endChild(std::uint32_t child)
    {
        std::unique_lock lock(m_zygoteMutex);
        if (m_zygote != ZygoteState::Running)
            return false;
        DecoderChannel::ZygoteRequest request;
        request.op = DecoderChannel::ZygoteOp::End;
        request.child = child;
        if (DecoderChannel::send(m_zygoteFd, &request, sizeof(request)))
            return true;
        zygoteGoneLocked();
        return false;
    }

    // The decoding program, started afresh (as the zygote, or as a decoding process).
    Process execute(bool asZygote, QString *failure)
    {
        Process process;
        const QByteArray path = QFile::encodeName(program());
        int ends[2];
        if (path.isEmpty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            *failure = path.isEmpty() ? QStringLiteral("it is not installed")
                                      : QString::fromLocal8Bit(std::strerror(errno));
            return process;
        }
        // Its end becomes its descriptor 3; standard input and output lead nowhere.
        int theirs = ends[1];
        if (theirs == DecoderChannel::kFd) {
            theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, DecoderChannel::kFd + 1);
            ::close(ends[1]);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs, DecoderChannel::kFd);
        char zygoteArgument[] = "--zygote";
        char *argv[] = {const_cast<char *>(path.constData()), asZygote ? zygoteArgument : nullptr, nullptr};
        pid_t pid = -1;
        const int error = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(theirs);
        if (error != 0) {
            ::close(ends[0]);
            *failure = QString::fromLocal8Bit(std::strerror(error));
            return process;
        }
        process.pid = pid;
        process.fd = ends[0];
        return process;
    }

    // Its first message says that it confined itself. A child of a zygote that ended
    // before it forked it is started by the program instead.
    bool becomeReady(Process &process)
    {
        DecoderChannel::Ready ready;
        int passed = -1;
        if (waitForMessage(process.fd, QDeadlineTimer(kStartMs))
            && DecoderChannel::receive(process.fd, &ready, sizeof(ready), &passed)
            && ready.magic == DecoderChannel::kReadyMagic && passed < 0) {
            process.ready = true;
            if (process.child != 0)
                process.pid = std::max(0, ready.pid); // for the log alone: the zygote ends it
            qCDebug(lcDecoder, "decoding process %d started%s, confined by its system call filter%s", int(process.pid),
                    process.child != 0 ? " by the zygote" : "",
                    ready.landlockAbi > 0 ? qPrintable(QStringLiteral(" and Landlock (ABI %1)").arg(ready.landlockAbi))
                                          : "");
            std::unique_lock lock(m_mutex);
            m_failedStarts = 0;
            return true;
        }
        if (passed >= 0)
            ::close(passed);
        const bool forked = process.child != 0;
        const QString what = retire(process);
        bool zygoteEnded = false;
        if (forked) {
            std::unique_lock lock(m_zygoteMutex);
            zygoteEnded = zygoteEndedLocked();
        }
        if (!zygoteEnded) {
            failedStart(what);
            return false;
        }
        QString failure;
        process = execute(false, &failure);
        if (process.pid < 0) {
            failedStart(failure);
            return false;
        }
        return becomeReady(process);
    }

    // The bytes of each request go in one memory file of the process's own, written
    // afresh: a sealed file made for each cost a tenth of a millisecond of every
    // picture (making it, and its pages). The program only writes it, and writes it
    // again only once the process has answered; made without room for seals, it cannot
    // be sealed against the program's writes.
    bool writeBytes(Process &process, const QByteArray &bytes)
    {
        if (process.bytes < 0)
            process.bytes = ::memfd_create("bytes", MFD_CLOEXEC);
        return process.bytes >= 0
               && DecoderChannel::writeAt(process.bytes, bytes.constData(), std::size_t(bytes.size()), 0)
               && ::ftruncate(process.bytes, off_t(bytes.size())) == 0;
    }

    void prestartSession()
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_off || !m_spares.empty() || m_startingSpare)
                return;
            m_startingSpare = true;
        }
        Process process = spawn();
        {
            std::unique_lock lock(m_mutex);
            m_startingSpare = false;
            if (process.pid < 0)
                return;
            if (int(m_spares.size()) < kMaxSpareSessions) {
                m_spares.insert(m_spares.begin(), process); // the warm ones are taken first
                return;
            }
        }
        retire(process);
    }

    void reapEnded()
    {
        std::unique_lock lock(m_mutex);
        std::erase_if(m_ended, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }

    void failedStart(const QString &why)
    {
        std::unique_lock lock(m_mutex);
        if (++m_failedStarts < kMaxFailedStarts || m_off)
            return;
        m_off = true;
        std::fprintf(
            stderr,
            "tuxelan: the disc's pictures, cursors, clips and sounds are off: the decoding process %s did not start %d times (%s)\n",
            qPrintable(m_program.isEmpty() ? QStringLiteral("tuxelan-decoder") : m_program), m_failedStarts,
            qPrintable(why));
        m_freed.notify_all();
    }

    std::mutex m_mutex; // standard locks: the thread sanitizer sees every wait
    // Taken before m_mutex, never after it.
    std::mutex m_zygoteMutex;
    ZygoteState m_zygote = ZygoteState::NotStarted;
    pid_t m_zygotePid = -1;
    int m_zygoteFd = -1;
    std::uint32_t m_lastChild = 0;
    std::condition_variable m_freed;
    std::vector<Process> m_idle;
    std::vector<pid_t> m_ended;
    std::vector<Process> m_spares; // waiting for the next medium, the last given back at the end
    bool m_startingSpare = false;
    int m_running = 0; // processes idle or decoding
    int m_failedStarts = 0;
    bool m_off = false;
    int m_deadlineMs = kDefaultDeadlineMs;
    QString m_program;
};

// The dynamic loader named in the program's own header: the decoding process is
// built with the same one.
QString interpreter()
{
    QString path;
    ::dl_iterate_phdr(
        [](dl_phdr_info *object, std::size_t, void *found) {
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (object->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<QString *>(found) = QFile::decodeName(
                        reinterpret_cast<const char *>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr));
            return 1; // the first object is the program
        },
        &path);
    return path.isEmpty() ? path : QFileInfo(path).canonicalFilePath();
}

Pool &pool()
{
    static Pool *instance = new Pool; // lives as long as the processes it started
    return *instance;
}

std::atomic<TestFault> s_testFault{TestFault::None};
constexpr qint64 kDefaultReuseBudgetMs = DecoderChannel::kProcessorSeconds * 1000 / 2;
std::atomic<qint64> s_reuseBudgetMs{kDefaultReuseBudgetMs};

} // namespace

void setTestFault(TestFault fault)
{
    s_testFault = fault;
}

TestFault testFault()
{
    return s_testFault;
}

struct Handed::Request {
    Process process;
    QDeadlineTimer deadline;
    int maxSide = 0;
    bool pending = false; // sent, its answer not yet received
    Decoded decoded;
};

Handed::Handed() = default;

Handed::Handed(std::unique_ptr<Request> request) : m_request(std::move(request)) {}

Handed::~Handed()
{
    answer();
}

Handed::Handed(Handed &&other) noexcept = default;

Handed &Handed::operator=(Handed &&other) noexcept
{
    if (this != &other) {
        answer();
        m_request = std::move(other.m_request);
    }
    return *this;
}

Decoded Handed::answer()
{
    if (!m_request)
        return {};
    Request &request = *m_request;
    if (request.pending) {
        request.pending = false;
        const bool alive = pool().receiveAnswer(request.process, request.deadline, request.maxSide, &request.decoded);
        pool().done(request.process, alive);
    }
    return std::exchange(request.decoded, Decoded());
}

namespace {

// A picture's decode as the tests' fault asks.
Kind withTestFault(Kind kind)
{
    if (kind == Kind::Picture && s_testFault != TestFault::None)
        return s_testFault == TestFault::PictureCrash  ? Kind::Crash
               : s_testFault == TestFault::PictureHang ? Kind::Hang
                                                       : kind;
    return kind;
}

// Sends the item to `process`, ready and taken for it; the answer is the handed decode's.
Handed sendTo(const Process &process, Kind kind, const QByteArray &bytes, int deadlineMs, int maxSide)
{
    auto request = std::make_unique<Handed::Request>();
    request->process = process;
    const Pool::Sent sent = pool().sendRequest(request->process, withTestFault(kind), bytes, deadlineMs);
    request->deadline = QDeadlineTimer(deadlineMs);
    request->maxSide = maxSide;
    if (sent == Pool::Sent::Yes)
        request->pending = true;
    else
        pool().done(request->process, sent != Pool::Sent::Lost);
    return Handed(std::move(request));
}

} // namespace

Decoded decode(Kind kind, const QByteArray &bytes, int maxSide)
{
    Process process;
    int deadlineMs = 0;
    if (bytes.isEmpty() || !pool().acquire(&process, &deadlineMs))
        return {};
    return sendTo(process, kind, bytes, deadlineMs, maxSide).answer();
}

Handed handOver(Kind kind, const QByteArray &bytes, int maxSide)
{
    Process process;
    int deadlineMs = 0;
    if (bytes.isEmpty() || !pool().takeIdle(&process, &deadlineMs))
        return {};
    return sendTo(process, kind, bytes, deadlineMs, maxSide);
}

QStringList candidates(const QString &programDirectory)
{
    const QDir directory(programDirectory);
    const QString file = QStringLiteral("tuxelan-decoder");
    QStringList paths{
        QDir::cleanPath(directory.filePath(QStringLiteral(TUXELAN_DECODER_INSTALLED_DIR) + QLatin1Char('/') + file)),
        QDir::cleanPath(directory.filePath(file))};
    paths.removeDuplicates();
    return paths;
}

QStringList executables()
{
    QStringList paths{pool().program(), interpreter()};
    paths.removeAll(QString());
    return paths;
}

void setProgram(const QString &path)
{
    pool().setProgram(path);
}

void prestart()
{
    pool().prestart();
}

void setDeadlineMs(int milliseconds)
{
    pool().setDeadlineMs(milliseconds);
}

int deadlineMs()
{
    return pool().deadlineMs();
}

void setReuseBudgetMs(qint64 milliseconds)
{
    s_reuseBudgetMs = milliseconds < 0 ? kDefaultReuseBudgetMs : milliseconds;
}

qint64 reuseBudgetMs()
{
    return s_reuseBudgetMs;
}

Session &Session::operator=(Session &&other) noexcept
{
    if (this != &other) {
        end();
        m_pid = std::exchange(other.m_pid, -1);
        m_channel = std::exchange(other.m_channel, -1);
        m_child = std::exchange(other.m_child, 0);
    }
    return *this;
}

QString Session::end()
{
    if (m_pid < 0)
        return {};
    Process process;
    process.pid = m_pid;
    process.fd = m_channel;
    process.child = std::exchange(m_child, 0);
    m_pid = m_channel = -1;
    return pool().retire(process);
}

void Session::release()
{
    if (m_pid < 0)
        return;
    Process process;
    process.pid = m_pid;
    process.fd = m_channel;
    process.child = std::exchange(m_child, 0);
    process.ready = true;
    m_pid = m_channel = -1;
    pool().giveBack(process);
}

Session startSession()
{
    const Process process = pool().takeForSession();
    Session session;
    session.m_pid = process.pid;
    session.m_channel = process.fd;
    session.m_child = process.child;
    return session;
}

} // namespace tuxelan::DecoderProcess
