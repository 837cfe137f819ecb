#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private PulseAudio server with one null sink, for runs that need a real sound output
// on a machine that has none. The server lives in a temporary directory and is ended
// (by its own process id) when this object goes.
//
// An idle null sink takes up to two seconds to start a new stream; a real card does not.
// A low-latency stream of silence keeps the sink awake, so that starts are as prompt as
// on a machine with a sound card.
class MediaSoundServer {
public:
    MediaSoundServer();
    ~MediaSoundServer();

    // Starts the server and waits until it takes clients. False when pulseaudio is not
    // installed or does not start. After kill(), starts a new one at the same address.
    bool start();
    // Ends the server at once (SIGKILL), as a crash would; its clients lose it.
    void kill();
    // What PULSE_SERVER must be set to for a client of this server.
    QString address() const;
    // The monitor source of the null sink, to record what was played.
    static QString monitorSource() { return QStringLiteral("tuxelan_null.monitor"); }

private:
    void end(QProcess &process);

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_keeper;
};

// Sets PULSE_SERVER to `address` while it lives: sound outputs made meanwhile connect
// there; as the tests run otherwise, after.
class ServerAddress {
public:
    explicit ServerAddress(const QString &address) : m_before(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toLocal8Bit());
    }
    ~ServerAddress() { qputenv("PULSE_SERVER", m_before); }
    ServerAddress(const ServerAddress &) = delete;
    ServerAddress &operator=(const ServerAddress &) = delete;

private:
    QByteArray m_before;
};

// What the null sink of a MediaSoundServer plays, recorded from its monitor (parec) in
// 16-bit samples, first channel only.
class MonitorRecording {
public:
    ~MonitorRecording();
    // Starts recording and waits until samples arrive.
    bool start(const QString &serverAddress, int rate, int channels);
    // Everything recorded so far, from the start.
    QList<qint16> take();
    // The rate it records at.
    int rate() const { return m_rate; }

private:
    QProcess m_process;
    QByteArray m_bytes;
    int m_channels = 2;
    int m_rate = 0;
};
