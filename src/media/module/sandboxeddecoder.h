#pragma once

#include "media/module/mediumdecoder.h"
#include "sandbox/decoderchannel.h"
#include "sandbox/decoderprocess.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tuxelan {

// A medium decoded in a decoding process of its own (DecoderProcess::Session): the
// process asks for the medium's bytes, which are read here from `device` on the
// caller's thread, and sends back its pictures and sound in memory files. What it says
// is checked before it is used. A step reads a few packets, up to the next picture.
//
// When the process crashes, stops answering within the deadline or says what it may
// not, it is ended, and the medium ends there: what was decoded before plays, nothing
// more comes, and a rewind fails. A process that answered as it should to the end is
// given back for the next medium.
class SandboxedDecoder final : public MediumDecoder {
public:
    explicit SandboxedDecoder(std::shared_ptr<const std::atomic_bool> abort);
    ~SandboxedDecoder() override;

    bool open(QIODevice *device, MediaType type) override;
    void setAudioOutput(int sampleRate, int channels) override;
    bool rewind() override;
    void step(Output &out) override;

    bool atEnd() const override { return m_atEnd; }
    bool declaresNothing() const override { return m_declaresNothing; }
    bool hasAudio() const override { return m_hasAudio; }
    bool hasVideo() const override { return m_hasVideo; }
    int sampleRate() const override { return m_sampleRate; }
    int channelCount() const override { return m_channels; }
    qint64 audioEndUs() const override { return m_audioEndUs; }
    qint64 videoEndUs() const override { return m_videoEndUs; }

    // Whether the decoding process was lost: it crashed, hung or misbehaved.
    bool lost() const { return m_lost; }
    // For the tests: the decoding process crashes or hangs (DecoderChannel::MediumOp's
    // Crash or Hang) on its next call.
    void injectFault(DecoderChannel::MediumOp fault);

private:
    bool call(const DecoderChannel::MediumCall &call);
    // Serves the process's reads, and takes its pictures into `out`, until it sends
    // `wanted`; false when the process is lost.
    bool await(DecoderChannel::MediumOp wanted, Output *out, DecoderChannel::MediumEvent *event, bool heedAbort = true);
    bool serveRead(const DecoderChannel::MediumEvent &event);
    QImage takeFrame(const DecoderChannel::MediumEvent &event, int passedFd);
    bool take(const DecoderChannel::MediumEvent &event);
    void lose(const char *why);

    std::shared_ptr<const std::atomic_bool> m_abort;
    QIODevice *m_device = nullptr;
    DecoderProcess::Session m_session;
    int m_deadlineMs = 0;
    std::vector<char> m_message; // a Data call and the bytes it carries
    std::vector<char> m_event;   // an event and the sound that may follow it
    // The frame slots' mappings; the pictures in them hold it too.
    std::shared_ptr<struct FrameSlotMappings> m_slots;
    bool m_atEnd = false;
    bool m_lost = false;
    bool m_declaresNothing = false;
    bool m_hasAudio = false;
    bool m_hasVideo = false;
    int m_sampleRate = 0;
    int m_channels = 0;
    qint64 m_audioEndUs = 0;
    qint64 m_videoEndUs = 0;
};

} // namespace tuxelan
