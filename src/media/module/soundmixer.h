#pragma once

#include "media/module/voiceposition.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tuxelan {

// The voices of the sound output and their one mix, under one lock. The output that
// consumes the mix (the sound server's, or the null one) takes its frames with render()
// and tells where its listener is with noteHeard(); every voice's position is reckoned
// from that one mix frame, so that it is the same whichever output plays.
//
// Frames of the mix are counted from the first one ever rendered; a run of a voice's
// frames is remembered at the mix frame it went to until that frame is heard.
class SoundMixer {
public:
    SoundMixer();
    ~SoundMixer();
    SoundMixer(const SoundMixer &) = delete;
    SoundMixer &operator=(const SoundMixer &) = delete;

    // The voices' side (AudioOutput forwards to these).
    VoiceId open(std::function<void()> notify);
    void feed(VoiceId id, const QByteArray &samples);
    void clear(VoiceId id);
    void setRunning(VoiceId id, bool running);
    void setMoreToCome(VoiceId id, bool more);
    void setLowWater(VoiceId id, qint64 frames);
    void rearm(VoiceId id);
    void close(VoiceId id, bool playOut);
    VoicePosition position(VoiceId id) const;

    // The consuming output's side, from its own thread. Mixes the next `frames` into `out`
    // (interleaved, format()'s channels), then calls the notices that are due. With no
    // `out`, the frames are taken and counted as the same, but not summed.
    // `heardUpTo`, when given, is heard as the frames are taken (an output without a
    // buffer), under the same lock.
    void render(qint16 *out, qint64 frames, qint64 heardUpTo = -1);
    // The mix frame heard at `atNs` (steady clock; now when negative). Between two notes
    // the position is reckoned on by the clock, but never further than `reckonMs` nor
    // past what was rendered.
    void noteHeard(qint64 mixFrame, int reckonMs, qint64 atNs = -1);
    qint64 renderedFrames() const;
    qint64 heardFrame() const;
    bool anyRunning() const;
    // Waits until a voice runs, wake() is called, or `until`.
    void waitForWork(std::chrono::steady_clock::time_point until) const;
    void wake() const;

private:
    void noteHeardLocked(qint64 mixFrame, int reckonMs, qint64 atNs);
    struct Segment {
        qint64 mixStart;
        qint64 voiceStart;
        qint64 length;
    };
    struct Voice {
        VoiceId id = 0;
        QByteArray queue;
        qsizetype readAt = 0;
        bool running = false;
        bool moreToCome = false;
        bool released = false;
        bool notified = false;
        qint64 handed = 0;
        qint64 stall = 0;
        qint64 lowWater = -1;
        std::deque<Segment> segments;
        // Under m_noticeMutex only.
        std::function<void()> notify;

        qint64 queuedFrames() const;
    };

    Voice *find(VoiceId id) const;
    // True when the voice's notice is due.
    bool mixIn(Voice &voice, qint64 frames, bool sum);
    qint64 heardNow() const;
    void dropReleased();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_work;
    mutable bool m_woken = false;
    std::vector<std::shared_ptr<Voice>> m_voices;
    VoiceId m_nextId = 1;
    std::vector<qint32> m_sum;
    qint64 m_rendered = 0;
    qint64 m_lastTake = 0;
    qint64 m_heardMix = 0;
    qint64 m_heardAtNs = 0;
    int m_reckonMs = 0;

    // Held while notices are called and while a closing voice lets go of its call, so
    // that no call reaches an engine that has gone; taken before m_mutex, never after.
    std::mutex m_noticeMutex;
    std::vector<std::shared_ptr<Voice>> m_due;
};

} // namespace tuxelan
