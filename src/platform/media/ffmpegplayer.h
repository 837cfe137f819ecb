#pragma once

#include "platform/media/mediaplayer.h"

#include <QAudioDevice>
#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>

class QThread;

namespace tuxelan {

class FfmpegSession;
struct FfmpegWorkerFlags;

// Our own player: decodes a WAV or AVI medium with FFmpeg's libraries on a worker thread
// of its own, plays the sound through the program's one mixed output (FfmpegVoice) and
// paints the pictures into a picture box. This side lives on the user-interface thread:
// it forwards commands to the worker and turns what the worker reports into the
// player's signals.
class FfmpegPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit FfmpegPlayer(const QString &deviceName, QObject *parent = nullptr);
    ~FfmpegPlayer() override;

    void open(MediaType type, std::unique_ptr<QIODevice> source, QPointer<PictureBox> display) override;
    void rewind() override;
    void play() override;
    void pause() override;
    void close(TailPolicy tail) override;

private:
    enum class State { Idle, Open, Failed, Closed };

    void showFrame(const QImage &frame);
    void onFinished(quint64 serial);
    void onFailed();
    void stopWorker();

    QString m_deviceName;
    QAudioDevice m_output;
    State m_state = State::Idle;
    QPointer<PictureBox> m_display;
    QThread *m_thread = nullptr;
    // Owned by the worker thread once started; only ever posted to from here.
    FfmpegSession *m_session = nullptr;
    std::shared_ptr<FfmpegWorkerFlags> m_flags;
    // Counts the commands, so that an end reported for a play that a later command has
    // overtaken is not passed on.
    quint64 m_serial = 0;
    TailPolicy m_tail = TailPolicy::Cut;
};

} // namespace tuxelan
