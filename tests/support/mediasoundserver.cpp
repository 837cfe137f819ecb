#include "support/mediasoundserver.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

MediaSoundServer::MediaSoundServer() = default;

MediaSoundServer::~MediaSoundServer()
{
    if (m_keeper.state() != QProcess::NotRunning) {
        m_keeper.kill();
        m_keeper.waitForFinished(3000);
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }
}

QString MediaSoundServer::address() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

bool MediaSoundServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid())
        return false;
    // Its own home and runtime directory, so that it neither meets nor disturbs a server
    // of the user's; no configuration read, only the two modules it needs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(program, {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--log-level=error"),
                             QStringLiteral("--load=module-null-sink sink_name=tuxelan_null"),
                             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                                 + m_dir.filePath(QStringLiteral("native"))});
    if (!m_server.waitForStarted(3000))
        return false;
    // The socket appears once the server takes clients.
    const QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(m_dir.filePath(QStringLiteral("native")))) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    const QString pacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
    if (!pacat.isEmpty()) {
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        m_keeper.setProcessEnvironment(env);
        m_keeper.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_keeper.start(pacat, {QStringLiteral("--raw"), QStringLiteral("--latency-msec=10"),
                               QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                               QStringLiteral("--rate=22050"), QStringLiteral("--device=tuxelan_null")});
        m_keeper.waitForStarted(3000);
        // Until the sink runs, the first stream would still wait for it.
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        const QDeadlineTimer awake(3000);
        while (!pactl.isEmpty() && !awake.hasExpired()) {
            QProcess query;
            query.setProcessEnvironment(env);
            query.start(pactl, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
            query.waitForFinished(3000);
            if (query.readAllStandardOutput().contains("RUNNING"))
                break;
            QThread::msleep(20);
        }
    }
    return true;
}
