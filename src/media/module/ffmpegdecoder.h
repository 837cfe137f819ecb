#pragma once

#include "media/mediaplayer.h"

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <memory>
#include <vector>

class QIODevice;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace tuxelan {

class FfmpegAvio;

// Demuxes and decodes one WAV or AVI medium with libavformat/libavcodec: sound comes out
// as interleaved signed 16-bit samples (mono or stereo, at the medium's rate unless
// told otherwise), pictures as
// RGB32 QImages. Times are in microseconds from the start of the medium. Not thread-safe:
// one thread (the player's worker) uses it.
class FfmpegDecoder {
public:
    // What a medium may claim: the side of a frame, the sample rates, and how much
    // sound one frame of a medium may give at once.
    static constexpr int kMaxSide = 8192;
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 384000;
    static constexpr int kMaxFramesPerCall = 4 * 44100;

    struct VideoFrame {
        qint64 timeUs = 0;
        QImage image;
    };
    // What one decoding step produced.
    struct Output {
        QByteArray audio;
        std::vector<VideoFrame> frames;
    };

    explicit FfmpegDecoder(std::shared_ptr<const std::atomic_bool> abort);
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder &) = delete;
    FfmpegDecoder &operator=(const FfmpegDecoder &) = delete;

    // Reads the container's header and opens the decoders. `device` must stay open and
    // alive as long as this decoder.
    bool open(QIODevice *device, MediaType type);
    // Sound comes out at this rate and with this many channels (1 or 2) instead of the
    // medium's own. Before the first step.
    void setAudioOutput(int sampleRate, int channels);
    // Goes back to the start of the medium.
    bool rewind();
    // Reads and decodes one packet, appending what it gave to `out`. At the end of the
    // medium (or at the first unreadable byte of a truncated one) the decoders are
    // drained and atEnd() becomes true.
    void step(Output &out);

    bool atEnd() const { return m_atEnd; }
    // The medium's headers say it holds nothing (a WAV with an empty data chunk, an AVI
    // of streams of length 0): nothing decoding from it is then no fault, it plays nothing.
    bool declaresNothing() const { return m_declaresNothing; }
    bool hasAudio() const { return m_audio != nullptr; }
    bool hasVideo() const { return m_video != nullptr; }
    int sampleRate() const { return m_outRate; }
    int channelCount() const { return m_outChannels; }
    int bytesPerFrame() const { return m_outChannels * 2; }
    // The end of what has been decoded so far: the whole medium once atEnd().
    qint64 audioEndUs() const;
    qint64 videoEndUs() const { return m_videoEndUs; }
    qint64 endUs() const { return std::max(audioEndUs(), videoEndUs()); }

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
