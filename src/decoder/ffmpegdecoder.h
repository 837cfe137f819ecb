#pragma once

#include "media/module/mediumdecoder.h"

#include <atomic>
#include <memory>

class QIODevice;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace tuxelan {

class FfmpegAvio;

// Demuxes and decodes one medium with libavformat/libavcodec, in the decoding process
// (see MediumDecoder).
class FfmpegDecoder final : public MediumDecoder {
public:
    // What a medium may claim: the sample rates, and how much sound one frame of a
    // medium may give at once.
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 384000;
    static constexpr int kMaxFramesPerCall = 4 * 44100;

    explicit FfmpegDecoder(std::shared_ptr<const std::atomic_bool> abort);
    ~FfmpegDecoder() override;
    FfmpegDecoder(const FfmpegDecoder &) = delete;
    FfmpegDecoder &operator=(const FfmpegDecoder &) = delete;

    bool open(QIODevice *device, MediaType type) override;
    void setAudioOutput(int sampleRate, int channels) override;
    bool rewind() override;
    void step(Output &out) override;

    bool atEnd() const override { return m_atEnd; }
    bool declaresNothing() const override { return m_declaresNothing; }
    bool hasAudio() const override { return m_audio != nullptr; }
    bool hasVideo() const override { return m_video != nullptr; }
    int sampleRate() const override { return m_outRate; }
    int channelCount() const override { return m_outChannels; }
    qint64 audioEndUs() const override;
    qint64 videoEndUs() const override { return m_videoEndUs; }

private:
    bool openFormat(MediaType type);
    bool openDecoder(int streamIndex, AVCodecContext **context);
    void closeFormat();
    void decodePacket(AVCodecContext *context, const AVPacket *packet, Output &out);
    void takeAudio(const AVFrame *frame, Output &out);
    void takeVideo(const AVFrame *frame, Output &out);
    bool setUpResampler(const AVFrame *frame);
    void resetCounters();

    std::shared_ptr<const std::atomic_bool> m_abort;
    QIODevice *m_device = nullptr;
    MediaType m_type = MediaType::WaveAudio;
    std::unique_ptr<FfmpegAvio> m_avio;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVCodecContext *m_video = nullptr;
    int m_audioStream = -1;
    int m_videoStream = -1;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;

    SwrContext *m_resampler = nullptr;
    int m_resamplerInFormat = -1;
    int m_resamplerInRate = 0;
    int m_resamplerInChannels = 0;
    int m_outRate = 0;
    int m_outChannels = 0;
    int m_wantedRate = 0;
    int m_wantedChannels = 0;
    qint64 m_samplesOut = 0;

    SwsContext *m_scaler = nullptr;
    // What the scaler was made for. (The scaler's own cache cannot tell: it takes the
    // JPEG formats, as MJPEG clips give them, for new ones every time and is made
    // again for every frame.)
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    int m_scalerFormat = -1;
    qint64 m_videoStartPts = 0;
    qint64 m_videoEndUs = 0;
    bool m_atEnd = false;
    bool m_declaresNothing = false;
};

} // namespace tuxelan
