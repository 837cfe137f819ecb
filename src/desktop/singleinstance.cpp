#include "desktop/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tuxelan {

namespace {

// What a later start says, and what the running program answers.
const QByteArray kRequest = "come forward\n";
const QByteArray kAnswer = "ok\n";

bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits up to the deadline for `fd` to become ready for `events`.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int result = ::poll(&entry, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 60000)));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// $XDG_RUNTIME_DIR when it is the user's own private directory (a directory owned by
// this user that nobody else may enter), else empty.
QString privateRuntimeDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime.startsWith('/') || ::lstat(runtime.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {};
    return QFile::decodeName(runtime);
}

} // namespace

SingleInstance::SingleInstance(const QString &driveC, QObject *parent) : QObject(parent)
{
    const QFileInfo info(driveC);
    m_driveC = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // Without a private runtime directory the lock lives in drive c: itself, which is
    // the user's own: the guard is never skipped for want of a place.
    const QString runtime = privateRuntimeDirectory();
    // The drive's path itself may be longer than a socket's name can be.
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(m_driveC), QCryptographicHash::Sha256).toHex().left(20);
    const QString stem = runtime.isEmpty() ? m_driveC + QStringLiteral("/.tuxelan-instance")
                                           : runtime + QStringLiteral("/tuxelan-") + QString::fromLatin1(key);
    m_lockPath = stem + QStringLiteral(".lock");
    m_socketPath = stem + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance()
{
    if (m_listenFd >= 0) {
        delete m_listening;
        ::close(m_listenFd);
        // Removed while the lock is still held, so never another program's socket.
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock; the empty file stays for the next start
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_lockFd >= 0)
        return Claim::Ours;
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_lockError = QString::fromLocal8Bit(std::strerror(errno));
        return Claim::NoLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        m_lockError = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return held ? Claim::Another : Claim::NoLock;
    }
    m_lockFd = fd;
    // What a killed program announced is no longer true.
    [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
    return Claim::Ours;
}

void SingleInstance::announceDisc(const QString &disc)
{
    if (m_lockFd < 0)
        return;
    // Best effort: without it a later start names drive c: alone.
    const QByteArray bytes = QFile::encodeName(disc);
    if (::ftruncate(m_lockFd, 0) == 0)
        [[maybe_unused]] const ssize_t written = ::pwrite(m_lockFd, bytes.constData(), size_t(bytes.size()), 0);
}

QString SingleInstance::runningDisc() const
{
    QFile file(m_lockPath);
    // A path, never more than a few kilobytes.
    constexpr qint64 kLongest = 16384;
    return file.open(QIODevice::ReadOnly) ? QFile::decodeName(file.read(kLongest)) : QString();
}

bool SingleInstance::listen()
{
    if (m_listenFd >= 0)
        return true;
    sockaddr_un address;
    if (m_lockFd < 0 || !socketAddress(m_socketPath, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Whatever socket is there was left by a program that held the lock before us
    // and is gone. Only the user may connect: the socket is made with mode 0600.
    ::unlink(address.sun_path);
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_listening = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        const int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            return;
        auto *notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, connection, notifier] { answer(connection, notifier); });
    }
}

void SingleInstance::answer(int connection, QSocketNotifier *notifier)
{
    // The request is one short line sent at once; anything else ends the connection.
    char buffer[32];
    const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count > 0 && QByteArray(buffer, int(count)) == kRequest) {
        emit comeForwardRequested();
        [[maybe_unused]] const ssize_t sent = ::send(connection, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL);
    }
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(connection);
}

bool SingleInstance::askToComeForward(int timeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(m_socketPath, &address))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            bool answered = false;
            if (::send(fd, kRequest.constData(), size_t(kRequest.size()), MSG_NOSIGNAL) == kRequest.size()
                && waitFor(fd, POLLIN, deadline)) {
                char buffer[8];
                const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
                answered = count > 0 && QByteArray(buffer, int(count)) == kAnswer;
            }
            ::close(fd);
            return answered;
        }
        ::close(fd);
        // The running program may still be starting up and not listen yet.
        QThread::msleep(100);
    }
    return false;
}

} // namespace tuxelan
