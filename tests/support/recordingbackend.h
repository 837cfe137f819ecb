#pragma once

#include "media/mediaplayer.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuxelan {

class RecordingPlayer;

// A media back end for tests: it plays nothing, keeps the state each device drove
// its player into, and logs, in order, what reached the players: which medium was
// opened, rewinds, plays, pauses and closes (with how the sound's tail was left).
// That is what would have been heard and seen; commands that change nothing (an
// open of the file already open, anything sent to a closed device) leave no line.
// A test can end a play (as if the medium had reached its end) or make an open fail.
class RecordingBackend : public MediaBackend {
public:
    struct Entry {
        QString device;
        QString call;   // "open", "rewind", "play", "pause", "close"
        QString medium; // for an open: the medium's name (its file's last component)
    };

    ~RecordingBackend() override;

    std::unique_ptr<MediaPlayer> createPlayer(const QString &deviceName) override;

    const QList<Entry> &log() const { return m_log; }
    // What reached one device's players ("open mm.wav", "rewind", "play" ...).
    QStringList calls(const QString &device) const;
    // "device: call" for every entry, for comparing whole sequences.
    QStringList lines() const;
    void clearLog() { m_log.clear(); }

    // The device's current player, or nullptr while it has none.
    RecordingPlayer *player(const QString &device) const { return m_players.value(device); }
    bool isPlaying(const QString &device) const;
    // The medium the device's player has open ("mm.wav"), empty without a player.
    QString medium(const QString &device) const;
    // Ends the current play of `device` as if the medium had reached its end.
    // Returns false when the device is not playing.
    bool finishPlay(const QString &device);
    // The next open of `device` fails as a broken medium would.
    void failNextOpen(const QString &device) { m_failNextOpen.append(device); }

private:
    friend class RecordingPlayer;
    void note(const QString &device, const QString &call, const QString &medium = {});
    void forget(RecordingPlayer *player);

    QList<Entry> m_log;
    QMap<QString, RecordingPlayer *> m_players;
    QStringList m_failNextOpen;
};

// The player of the recording back end: it keeps the state the device drove it
// into and paints a plain frame into its display box while "playing", so that
// screens look alive in screenshots taken with this back end.
class RecordingPlayer : public MediaPlayer {
    Q_OBJECT
public:
    enum class State { Idle, Opened, Playing, Paused, Failed, Closed };

    RecordingPlayer(RecordingBackend *backend, QString device);
    ~RecordingPlayer() override;

    void open(MediaType type, std::unique_ptr<QIODevice> source, VideoDisplayRef display) override;
    void rewind() override;
    void play() override;
    void pause() override;
    void close(TailPolicy tail) override;

    State state() const { return m_state; }
    MediaType type() const { return m_type; }
    // The medium's name: the last component of its file ("mm.wav").
    const QString &medium() const { return m_medium; }
    bool atStart() const { return m_atStart; }
    // How the player was closed: whether its sound was let play out.
    TailPolicy tail() const { return m_tail; }
    // Ends the current play; finished() follows at once.
    void finish();

private:
    friend class RecordingBackend;
    void note(const QString &call, const QString &medium = {});

    RecordingBackend *m_backend;
    QString m_device;
    State m_state = State::Idle;
    MediaType m_type = MediaType::WaveAudio;
    QString m_medium;
    VideoDisplayRef m_display;
    bool m_atStart = true;
    bool m_failOnOpen = false;
    TailPolicy m_tail = TailPolicy::Cut;
};

} // namespace tuxelan
