#include "decoder/ffmpegdecoder.h"

#include "decoder/ffmpegavio.h"

#include <QIODevice>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tuxelan {

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

int interruptRequested(void *opaque)
{
    const auto *abort = static_cast<const std::atomic_bool *>(opaque);
    return abort && abort->load() ? 1 : 0;
}

// Whether a WAV file's data chunk says it holds no samples: its size is 0 (or unknown,
// 0xFFFFFFFF, as a recording stopped at once leaves it). Reads the chunk headers only and
// leaves the device where it was.
bool waveDeclaresNoSamples(QIODevice *device)
{
    const qint64 start = device->pos();
    bool empty = false;
    char riff[12];
    if (device->seek(0) && device->read(riff, 12) == 12 && !memcmp(riff, "RIFF", 4) && !memcmp(riff + 8, "WAVE", 4)) {
        // A few chunks come before the data (fmt, fact, LIST, bext, JUNK); a bounded walk.
        qint64 at = 12;
        for (int chunk = 0; chunk < 64; ++chunk) {
            char header[8];
            if (!device->seek(at) || device->read(header, 8) != 8)
                break;
            const quint32 size = quint8(header[4]) | quint32(quint8(header[5])) << 8 | quint32(quint8(header[6])) << 16
                                 | quint32(quint8(header[7])) << 24;
            if (!memcmp(header, "data", 4)) {
                empty = size == 0 || size == 0xFFFFFFFFu;
                break;
            }
            at += 8 + qint64(size) + (size & 1);
        }
    }
    device->seek(start);
    return empty;
}

// WAVE_FORMAT_EXTENSIBLE names the bits of each sample that carry sound, and libavformat
// takes that for the sample's size: 24 valid bits in 32-bit samples are read as packed
// 24-bit samples, which is noise. The block alignment gives the size each sample takes;
// the valid bits are its upper bits, so reading the whole sample is right.
void useTheSampleContainer(AVCodecParameters *par)
{
    constexpr uint32_t kIntegerPcm = 0x0001;
    constexpr uint32_t kFloatPcm = 0x0003;
    const int channels = par->ch_layout.nb_channels;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO || channels <= 0 || par->block_align <= 0
        || par->block_align % channels != 0 || (par->codec_tag != kIntegerPcm && par->codec_tag != kFloatPcm))
        return;
    const int bytes = par->block_align / channels;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (par->codec_tag == kIntegerPcm) {
        const AVCodecID ids[] = {AV_CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE,
                                 AV_CODEC_ID_PCM_S32LE};
        if (bytes <= 4)
            id = ids[bytes - 1];
    } else {
        id = bytes == 4 ? AV_CODEC_ID_PCM_F32LE : bytes == 8 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_NONE;
    }
    if (id == AV_CODEC_ID_NONE || id == par->codec_id)
        return;
    par->codec_id = id;
    par->bits_per_coded_sample = bytes * 8;
}

} // namespace

FfmpegDecoder::FfmpegDecoder(std::shared_ptr<const std::atomic_bool> abort) : m_abort(std::move(abort)) {}

FfmpegDecoder::~FfmpegDecoder()
{
    closeFormat();
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

bool FfmpegDecoder::open(QIODevice *device, MediaType type)
{
    m_device = device;
    m_type = type;
    if (!m_packet)
        m_packet = av_packet_alloc();
    if (!m_frame)
        m_frame = av_frame_alloc();
    m_declaresNothing = false;
    if (!m_packet || !m_frame || !openFormat(type))
        return false;
    if (type == MediaType::WaveAudio) {
        m_declaresNothing = waveDeclaresNoSamples(m_device);
    } else {
        // An AVI whose headers give every stream a length of 0 (left unknown by libavformat).
        m_declaresNothing = true;
        for (const int index : {m_audioStream, m_videoStream})
            if (index >= 0 && m_format->streams[index]->duration > 0)
                m_declaresNothing = false;
    }
    return true;
}

bool FfmpegDecoder::openFormat(MediaType type)
{
    m_avio = std::make_unique<FfmpegAvio>(m_device, m_abort);
    if (!m_avio->context())
        return false;
    m_format = avformat_alloc_context();
    if (!m_format)
        return false;
    m_format->pb = m_avio->context();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->interrupt_callback.callback = &interruptRequested;
    m_format->interrupt_callback.opaque = const_cast<std::atomic_bool *>(m_abort.get());
    // The device type says what the medium is, as the old multimedia devices did: a wave
    // audio device reads RIFF WAVE and nothing else. No probing also means garbage is
    // refused after a few bytes.
    const AVInputFormat *container = av_find_input_format(type == MediaType::WaveAudio ? "wav" : "avi");
    if (avformat_open_input(&m_format, nullptr, container, nullptr) < 0)
        return false; // m_format is freed and reset by libavformat

    // The header of a WAV or AVI file says all the decoders need; reading ahead to
    // analyse the streams would only delay the start.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        useTheSampleContainer(m_format->streams[i]->codecpar);
    m_audioStream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (type == MediaType::AviVideo)
        m_videoStream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_audioStream >= 0 && !openDecoder(m_audioStream, &m_audio))
        m_audioStream = -1;
    if (m_videoStream >= 0 && !openDecoder(m_videoStream, &m_video))
        m_videoStream = -1;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_audioStream && int(i) != m_videoStream)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    if (m_audio) {
        const AVCodecParameters *par = m_format->streams[m_audioStream]->codecpar;
        m_outRate = m_wantedRate > 0 ? m_wantedRate : par->sample_rate;
        m_outChannels = m_wantedChannels > 0 ? m_wantedChannels : std::clamp(par->ch_layout.nb_channels, 1, 2);
    }
    if (m_video) {
        const AVStream *stream = m_format->streams[m_videoStream];
        m_videoStartPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    }
    resetCounters();
    return m_audio || m_video;
}

void FfmpegDecoder::setAudioOutput(int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels < 1 || channels > 2)
        return;
    m_wantedRate = sampleRate;
    m_wantedChannels = channels;
    if (m_audio) {
        m_outRate = sampleRate;
        m_outChannels = channels;
        swr_free(&m_resampler);
    }
}

bool FfmpegDecoder::openDecoder(int streamIndex, AVCodecContext **context)
{
    const AVStream *stream = m_format->streams[streamIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    // Limits on what a header may claim, so that a crafted one costs a failed open and
    // not the machine's memory: frames no larger than pictures may be (8192 x 8192),
    // and a sample rate that real recordings have (a 1 Hz sound would come out of the
    // resampler 44,100 times as long as it went in).
    const AVCodecParameters *par = stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO
        && (par->sample_rate < kMinSampleRate || par->sample_rate > kMaxSampleRate))
        return false;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO
        && (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide))
        return false;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return false;
    ctx->pkt_timebase = stream->time_base;
    // Each player has its own worker thread; the old codecs need no more than that.
    ctx->thread_count = 1;
    // And the decoder refuses a frame larger than that whatever the stream says later.
    ctx->max_pixels = qint64(kMaxSide) * kMaxSide;
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    *context = ctx;
    return true;
}

void FfmpegDecoder::closeFormat()
{
    avcodec_free_context(&m_audio);
    avcodec_free_context(&m_video);
    swr_free(&m_resampler);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    avformat_close_input(&m_format);
    m_avio.reset();
    m_audioStream = m_videoStream = -1;
}

void FfmpegDecoder::resetCounters()
{
    m_samplesOut = 0;
    m_videoEndUs = 0;
    m_atEnd = false;
}

bool FfmpegDecoder::rewind()
{
    if (!m_format)
        return false;
    const int stream = m_videoStream >= 0 ? m_videoStream : m_audioStream;
    const qint64 start = m_videoStream >= 0 ? m_videoStartPts : 0;
    if (av_seek_frame(m_format, stream, start, AVSEEK_FLAG_BACKWARD) >= 0) {
        if (m_audio)
            avcodec_flush_buffers(m_audio);
        if (m_video)
            avcodec_flush_buffers(m_video);
        // Samples held back by the resampler belong to the old position.
        swr_free(&m_resampler);
        resetCounters();
        return true;
    }
    // A truncated file may have no index to seek by: read it again from its first byte.
    closeFormat();
    if (!m_device->seek(0))
        return false;
    return openFormat(m_type);
}

qint64 FfmpegDecoder::audioEndUs() const
{
    return m_outRate > 0 ? m_samplesOut * 1000000 / m_outRate : 0;
}

void FfmpegDecoder::step(Output &out)
{
    if (m_atEnd || !m_format)
        return;
    const int rc = av_read_frame(m_format, m_packet);
    if (rc < 0) {
        // The end, or the first unreadable byte of a damaged file: what was read plays.
        if (m_audio)
            decodePacket(m_audio, nullptr, out);
        if (m_video)
            decodePacket(m_video, nullptr, out);
        if (m_resampler) {
            const int pending = swr_get_out_samples(m_resampler, 0);
            if (pending > 0) {
                const qsizetype at = out.audio.size();
                out.audio.resize(at + qsizetype(pending) * bytesPerFrame());
                auto *dst = reinterpret_cast<uint8_t *>(out.audio.data() + at);
                const int got = std::max(0, swr_convert(m_resampler, &dst, pending, nullptr, 0));
                out.audio.resize(at + qsizetype(got) * bytesPerFrame());
                m_samplesOut += got;
            }
        }
        m_atEnd = true;
        return;
    }
    if (m_packet->stream_index == m_audioStream) {
        decodePacket(m_audio, m_packet, out);
    } else if (m_packet->stream_index == m_videoStream) {
        // The picture lasts until the next one; empty packets (a repeated picture) count too.
        const AVStream *stream = m_format->streams[m_videoStream];
        if (m_packet->pts != AV_NOPTS_VALUE) {
            qint64 duration = m_packet->duration;
            if (duration <= 0 && stream->avg_frame_rate.num > 0)
                duration = av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base);
            const qint64 end = av_rescale_q(m_packet->pts - m_videoStartPts + std::max<qint64>(duration, 0),
                                            stream->time_base, kMicroseconds);
            m_videoEndUs = std::max(m_videoEndUs, end);
        }
        decodePacket(m_video, m_packet, out);
    }
    av_packet_unref(m_packet);
}

void FfmpegDecoder::decodePacket(AVCodecContext *context, const AVPacket *packet, Output &out)
{
    // A packet the decoder refuses is skipped; the next one may decode.
    if (avcodec_send_packet(context, packet) < 0 && packet)
        return;
    while (avcodec_receive_frame(context, m_frame) >= 0) {
        if (context == m_audio)
            takeAudio(m_frame, out);
        else
            takeVideo(m_frame, out);
        av_frame_unref(m_frame);
    }
}

bool FfmpegDecoder::setUpResampler(const AVFrame *frame)
{
    if (m_resampler && frame->format == m_resamplerInFormat && frame->sample_rate == m_resamplerInRate
        && frame->ch_layout.nb_channels == m_resamplerInChannels)
        return true;
    swr_free(&m_resampler);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, m_outChannels);
    AVChannelLayout inLayout;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0)
        av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    const int rc = swr_alloc_set_opts2(&m_resampler, &outLayout, AV_SAMPLE_FMT_S16, m_outRate, &inLayout,
                                       AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0 || swr_init(m_resampler) < 0) {
        swr_free(&m_resampler);
        return false;
    }
    m_resamplerInFormat = frame->format;
    m_resamplerInRate = frame->sample_rate;
    m_resamplerInChannels = frame->ch_layout.nb_channels;
    return true;
}

void FfmpegDecoder::takeAudio(const AVFrame *frame, Output &out)
{
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0
        || !setUpResampler(frame))
        return;
    // At most a few seconds of sound a call: what the resampler holds beyond comes out
    // with the next frames, or when the end is flushed.
    const int room = std::min(swr_get_out_samples(m_resampler, frame->nb_samples), kMaxFramesPerCall);
    if (room <= 0)
        return;
    const qsizetype at = out.audio.size();
    out.audio.resize(at + qsizetype(room) * bytesPerFrame());
    auto *dst = reinterpret_cast<uint8_t *>(out.audio.data() + at);
    const int got = swr_convert(m_resampler, &dst, room, const_cast<const uint8_t **>(frame->extended_data),
                                frame->nb_samples);
    out.audio.resize(at + qsizetype(std::max(got, 0)) * bytesPerFrame());
    m_samplesOut += std::max(got, 0);
}

void FfmpegDecoder::takeVideo(const AVFrame *frame, Output &out)
{
    if (frame->width <= 0 || frame->height <= 0)
        return;
    if (!m_scaler || frame->width != m_scalerWidth || frame->height != m_scalerHeight
        || frame->format != m_scalerFormat) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_scalerWidth = frame->width;
        m_scalerHeight = frame->height;
        m_scalerFormat = frame->format;
    }
    if (!m_scaler)
        return;
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, as QImage::Format_RGB32 is.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return;
    uint8_t *planes[1] = {image.bits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    const AVStream *stream = m_format->streams[m_videoStream];
    qint64 pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame->pts;
    const qint64 timeUs = pts == AV_NOPTS_VALUE ? (out.frames.empty() ? m_videoEndUs : out.frames.back().timeUs)
                                                : av_rescale_q(pts - m_videoStartPts, stream->time_base, kMicroseconds);
    out.frames.push_back({std::max<qint64>(timeUs, 0), std::move(image)});
}

} // namespace tuxelan
