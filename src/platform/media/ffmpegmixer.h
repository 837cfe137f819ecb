#pragma once

#include <QAudioDevice>
#include <QByteArray>

#include <functional>
#include <memory>

namespace tuxelan {

struct FfmpegMixerCore;
struct FfmpegVoiceState;

// One player's sound in the program's single sound output. Every sound that plays at once
// is mixed into one stream by FfmpegMixer, on a thread of its own: one connection to the
// sound server for the whole program, however many devices play.
//
// The player's worker queues samples in the mixer's format (sampleRate(), channels(),
// signed 16-bit), lets the voice run or stops it, and reads the counters its clock is made
// from. All of it is safe from any thread.
//
// While running, the voice is handed to the output frame for frame with the others; when
// its queue runs dry it gives silence, which counts as a stall while more is to come (it
// delays what follows). The counters are in the voice's own frames: handed (samples and
// silence given to the output while running) and heard (of those, what the output has
// played). Stopping a voice takes it out of the mix at once; what the output already
// holds of it (under a tenth of a second) still plays.
class FfmpegVoice {
public:
    // A voice on `device`, or null when that device cannot take the mixer's format.
    // `notify` is called on the mixer's thread, with the mixer locked: it may only post
    // (e.g. a queued call) and must not call the voice. It is called once after a request
    // of the output leaves fewer than the low-water mark queued, and again only after
    // rearm(); and whenever the output fails, after which outputFailed() is true.
    static std::unique_ptr<FfmpegVoice> create(const QAudioDevice &device, std::function<void()> notify);

    // Lets the voice go: what it still has queued plays if it is running, then the mixer
    // drops it. `notify` is never called again.
    ~FfmpegVoice();
    FfmpegVoice(const FfmpegVoice &) = delete;
    FfmpegVoice &operator=(const FfmpegVoice &) = delete;

    int sampleRate() const;
    int channels() const;
    int bytesPerFrame() const { return channels() * 2; }

    void append(const QByteArray &samples);
    // Drops the queued samples.
    void clear();
    void setRunning(bool running);
    void setMoreToCome(bool more);
    // A negative mark asks for no notification at all.
    void setLowWater(qint64 frames);
    void rearm();

    bool outputFailed() const;
    qint64 queuedFrames() const;
    qint64 handedFrames() const;
    qint64 heardFrames() const;
    qint64 stallFrames() const;
    // The size of the output's last request: about what the next one will take.
    qint64 lastRequestFrames() const;

private:
    FfmpegVoice(std::shared_ptr<FfmpegMixerCore> core, std::shared_ptr<FfmpegVoiceState> state);

    std::shared_ptr<FfmpegMixerCore> m_core;
    std::shared_ptr<FfmpegVoiceState> m_state;
};

} // namespace tuxelan
