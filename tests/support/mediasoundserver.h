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
    // installed or does not start.
    bool start();
    // What PULSE_SERVER must be set to for a client of this server.
    QString address() const;
    // The monitor source of the null sink, to record what was played.
    static QString monitorSource() { return QStringLiteral("tuxelan_null.monitor"); }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_keeper;
};
