#pragma once

#include "platform/media/mediaplayer.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tuxelan {

class RecordingPlayer;

// A media back end for tests: it logs every command the screens issue, in order,
// with the device's name and file name, plays nothing, and lets a test end a play
// (as if the medium had reached its end) or make an open fail.
class RecordingBackend : public MediaBackend {
public:
    struct Entry {
        QString device;
        QString command;
        QString fileName;
    };

    ~RecordingBackend() override;

    std::unique_ptr<MediaPlayer> createPlayer(const QString &deviceName) override;
    void noteCommand(const QString &deviceName, const QString &command, const QString &fileName) override;

    const QList<Entry> &log() const { return m_log; }
    // The commands issued to one device, as issued ("Open", "Prev", "Play" ...).
    QStringList commands(const QString &device) const;
    // "device: command" for every entry, for comparing whole sequences.
    QStringList lines() const;
    void clearLog() { m_log.clear(); }

    // The device's current player, or nullptr while it has none.
    RecordingPlayer *player(const QString &device) const { return m_players.value(device); }
    bool isPlaying(const QString &device) const;
    // Ends the current play of `device` as if the medium had reached its end.
    // Returns false when the device is not playing.
    bool finishPlay(const QString &device);
    // The next open of `device` fails as a broken medium would.
    void failNextOpen(const QString &device) { m_failNextOpen.append(device); }

private:
    friend class RecordingPlayer;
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

    void open(MediaType type, std::unique_ptr<QIODevice> source, QPointer<PictureBox> display) override;
    void rewind() override;
    void play() override;
    void pause() override;
    void close(TailPolicy tail) override;

    State state() const { return m_state; }
    MediaType type() const { return m_type; }
    bool atStart() const { return m_atStart; }
    // How the player was closed: whether its sound was let play out.
    TailPolicy tail() const { return m_tail; }
    // Ends the current play; finished() follows at once.
    void finish();

private:
    friend class RecordingBackend;
    RecordingBackend *m_backend;
    QString m_device;
    State m_state = State::Idle;
    MediaType m_type = MediaType::WaveAudio;
    QPointer<PictureBox> m_display;
    bool m_atStart = true;
    bool m_failOnOpen = false;
    TailPolicy m_tail = TailPolicy::Cut;
};

} // namespace tuxelan
