/*
 * Runs PulseAudio's own programs as child processes, so that tests can play to a null sink and
 * record what it played. start() brings up the server, waits until it answers, then starts the
 * keeper stream that holds the sink awake. Server, keeper and queries share one environment and
 * one socket in m_dir, which is why address() stays the same over a kill() and a new start().
 * MonitorRecording connects to that address as a separate client and gathers raw samples until
 * take() turns them into numbers.
 */
#include "support/mediasoundserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QFileInfo>
#include <QStandardPaths>

MediaSoundServer::MediaSoundServer() = default;

MediaSoundServer::~MediaSoundServer()
{
    // The keeper goes first, as a client of the server. The server is asked to end and killed only
    // if it has not done so within 3 seconds. m_dir is destroyed after this body, so the socket's
    // directory outlasts both processes.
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

void MediaSoundServer::end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    // Waiting lets QProcess see the end and return to NotRunning, without which start() could not
    // use the same object again.
    process.waitForFinished(3000);
}

void MediaSoundServer::kill()
{
    // The server dies while the keeper is still connected, so that no client gets an orderly
    // goodbye.
    end(m_server);
    end(m_keeper);
    // The socket of the dead server stays behind; the next one makes its own.
    QFile::remove(m_dir.filePath(QStringLiteral("native")));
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
    // An inherited value would name some other server; the clients get this one's address further
    // down, once the server has been started.
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without daemonizing, the server stays our direct child, so state(), terminate() and kill()
    // act on the server itself. The idle time of -1 keeps it from leaving while no client is
    // connected, and anonymous access spares clients the cookie, which they would look for in a
    // different home.
    m_server.start(program, {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--log-level=error"),
                             QStringLiteral("--load=module-null-sink sink_name=tuxelan_null"),
                             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                                 + m_dir.filePath(QStringLiteral("native"))});
    if (!m_server.waitForStarted(3000))
        return false;
    // It takes clients once it answers a query (pactl info); without pactl, once its
    // socket is there.
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    auto answers = [&] {
        if (pactl.isEmpty())
            return QFileInfo::exists(m_dir.filePath(QStringLiteral("native")));
        QProcess query;
        query.setProcessEnvironment(env);
        query.start(pactl, {QStringLiteral("info")});
        return query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
    };
    // The wait also ends when the server exits, so a failed start need not use up the 5 seconds.
    // The state is then checked again, because the wait succeeds in both cases.
    if (!QTest::qWaitFor([&] { return m_server.state() == QProcess::NotRunning || answers(); }, 5000)
        || m_server.state() == QProcess::NotRunning)
        return false;
    const QString pacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
    // The keeper is optional: without pacat, or if it fails to start, start() still returns true.
    if (!pacat.isEmpty()) {
        m_keeper.setProcessEnvironment(env);
        // Zero bytes are silence in signed 16-bit samples, and /dev/zero has no end, so the stream
        // lasts until the keeper is killed.
        m_keeper.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_keeper.start(pacat, {QStringLiteral("--raw"), QStringLiteral("--latency-msec=10"),
                               QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                               QStringLiteral("--rate=22050"), QStringLiteral("--device=tuxelan_null")});
        m_keeper.waitForStarted(3000);
        // Until the sink runs, the first stream would still wait for it; a sink that does
        // not run in time only makes that stream late.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                QProcess query;
                query.setProcessEnvironment(env);
                query.start(pactl, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
                query.waitForFinished(3000);
                return query.readAllStandardOutput().contains("RUNNING");
            },
            pactl.isEmpty() ? 0 : 3000));
    }
    return true;
}

MonitorRecording::~MonitorRecording()
{
    // Kills the recorder, which would otherwise go on for as long as the server gives it samples.
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool MonitorRecording::start(const QString &serverAddress, int rate, int channels)
{
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (parec.isEmpty())
        return false;
    m_channels = channels;
    m_rate = rate;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress);
    m_process.setProcessEnvironment(env);
    m_process.start(parec, {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                            QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=%1").arg(channels),
                            QStringLiteral("--latency-msec=10"),
                            QStringLiteral("--device=") + MediaSoundServer::monitorSource()});
    if (!m_process.waitForStarted(3000))
        return false;
    // Recording has begun once the first samples arrive.
    return QTest::qWaitFor(
        [this] {
            // Lets QProcess read from the pipe for up to 20 ms a turn. The bytes are only counted
            // here, not read, so the first samples are still there for take().
            m_process.waitForReadyRead(20);
            return m_process.bytesAvailable() > 0;
        },
        3000);
}

QList<qint16> MonitorRecording::take()
{
    // Gives samples on their way up to 50 ms to arrive. m_bytes is never emptied, so each call
    // converts the whole recording again and returns a list at least as long as the last.
    m_process.waitForReadyRead(50);
    m_bytes.append(m_process.readAll());
    QList<qint16> firstChannel;
    const auto *samples = reinterpret_cast<const qint16 *>(m_bytes.constData());
    // Counts whole frames only: with 2 channels a frame is 4 bytes, so 10 bytes give 2 frames. The
    // 2 bytes over stay in m_bytes and are completed by a later read.
    const qsizetype frames = m_bytes.size() / qsizetype(2 * m_channels);
    firstChannel.reserve(frames);
    for (qsizetype i = 0; i < frames; ++i)
        firstChannel.append(samples[i * m_channels]);
    return firstChannel;
}
