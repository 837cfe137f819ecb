#pragma once

#include "core/callinbox.h"
#include "media/mediaengine.h"
#include "media/module/mediumdecoder.h"
#include "media/module/framepresenter.h"
#include "media/module/playbackclock.h"
#include "media/module/soundfeed.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class QIODevice;

namespace tuxelan {

class AudioOutput;

// One device's engine, on its worker thread: the small state machine of a medium
// (idle, failed, stopped, playing, ended), which decodes ahead with its MediumDecoder,
// keeps the play's clock, feeds the sound (SoundFeed) and hands each picture out when
// the clock reaches it (FramePresenter). Reports through MediaEngineEvents.
class PlaybackEngine : public QObject, public MediaEngine {
    Q_OBJECT
public:
    PlaybackEngine(MediaEngineEvents &events, AudioOutput &output, std::shared_ptr<const std::atomic_bool> abort);
    ~PlaybackEngine() override;

    void open(MediaType type, std::unique_ptr<QIODevice> source) override;
    void rewind() override;
    void play(quint64 serial) override;
    void pause() override;
    void close(TailPolicy tail) override;

private:
    enum class State { Idle, Failed, Stopped, Playing, Ended, Closed };

    bool accepting() const { return m_state != State::Idle && m_state != State::Failed && m_state != State::Closed; }
    void fail();
    void startSound();
    void onVoiceNotice();

    void requestPump();
    void pump();
    bool needsDecoding() const;
    void decodeStep();

    void service();
    void scheduleService();
    void presentDue(qint64 nowUs);
    void presentAll();
    void reachEnd();

    qint64 clockUs() const;
    bool presenting() const;

    MediaEngineEvents &m_events;
    AudioOutput &m_output;
    std::shared_ptr<const std::atomic_bool> m_abort;
    std::unique_ptr<QIODevice> m_source;
    std::unique_ptr<MediumDecoder> m_decoder;
    State m_state = State::Idle;
    quint64 m_playSerial = 0;
    PlaybackClock m_clock;
    FramePresenter m_frames;
    // What the sound output posts to this engine, and the engine to itself; it outlives
    // the voice.
    CallInbox m_notices;
    SoundFeed m_sound;
    QTimer m_timer;
    bool m_pumpQueued = false;
};

} // namespace tuxelan
