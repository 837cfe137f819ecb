#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace tuxelan {

// One program per drive c:, so that two never write each other's working files.
// The running program holds a lock (flock, which dies with the process, so a
// killed program blocks nobody) on a file in the user's runtime directory named
// after drive c:'s canonical path, and listens on a local socket beside it (mode
// 0600) for later starts, which ask it to bring its window to the front. Without a
// private runtime directory ($XDG_RUNTIME_DIR unset, or not the user's own with mode
// 0700) both live in drive c:'s own directory.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Ours,    // no other program uses this drive c:
        Another, // a running program holds it
        NoLock,  // the lock file could not be made or locked (lockError() says why)
    };

    // `driveC`: drive c:'s directory, which must exist.
    explicit SingleInstance(const QString &driveC, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, without waiting. Once Ours, held until this object goes.
    Claim claim();
    // For the program that holds the lock: answers later starts (needs the event loop).
    bool listen();
    // For a later start: asks the running program to bring its window to the front,
    // retrying while it is still starting. True once it has answered.
    bool askToComeForward(int timeoutMs);
    // For the program that holds the lock: notes in the lock file the disc the course
    // runs on, which a later start reads with runningDisc().
    void announceDisc(const QString &disc);
    // For a later start: the disc the running program announced; empty when none.
    QString runningDisc() const;

    const QString &driveC() const { return m_driveC; }
    const QString &lockPath() const { return m_lockPath; }
    const QString &socketPath() const { return m_socketPath; }
    const QString &lockError() const { return m_lockError; }

signals:
    // A later start asked for the window.
    void comeForwardRequested();

private:
    void accept();
    void answer(int connection, QSocketNotifier *notifier);

    QString m_driveC;
    QString m_lockPath;
    QString m_socketPath;
    QString m_lockError;
    int m_lockFd = -1;
    int m_listenFd = -1;
    QSocketNotifier *m_listening = nullptr;
};

} // namespace tuxelan
