/*
 * Encodes generated pictures and a sine tone into media files through the FFmpeg libraries, and
 * measures the pitch of decoded samples. encodeMedium() hands its job to a Writer, which picks the
 * muxer, adds a stream for each encoding given, writes the header, encodes the whole video, then
 * the whole audio, and ends with the trailer. The streams must exist before the header is written,
 * and packets may follow only after it. A failing step returns false and leaves its reason through
 * fail(). toneFrequency() is separate, but relies on the same tone level as writeAudio().
 */
#include "support/mediaencoder.h"

#include "support/mediafixtures.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace mediafixtures {

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The encoder context is owned here and freed by ~Writer(); the AVStream belongs to the format
// context and goes with it.
struct Stream {
    AVCodecContext *encoder = nullptr;
    AVStream *stream = nullptr;
};

// One file being written; everything is released whichever step fails.
class Writer {
public:
    // Members may still be null after an early failure, which the FFmpeg free functions accept.
    // The output file has to be closed before the format context is freed, because the pointer to
    // it lives in that context.
    ~Writer()
    {
        for (Stream *s : {&m_video, &m_audio})
            avcodec_free_context(&s->encoder);
        if (m_format) {
            if (m_format->pb)
                avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        sws_freeContext(m_scaler);
    }

    bool run(const QString &path, const char *container, const std::optional<VideoEncoding> &video,
             const std::optional<AudioEncoding> &audio, QString *error)
    {
        m_error = error;
        // The muxer is chosen by name alone; no file name is passed, so the extension of the path
        // plays no part.
        if (avformat_alloc_output_context2(&m_format, nullptr, container, nullptr) < 0 || !m_format)
            return fail(QStringLiteral("no %1 muxer").arg(QLatin1String(container)));
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if ((video && !addVideo(*video)) || (audio && !addAudio(*audio)))
            return false;
        int rc = avio_open(&m_format->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(QStringLiteral("cannot create %1: %2").arg(path, avError(rc)));
        if ((rc = avformat_write_header(m_format, nullptr)) < 0)
            return fail(QStringLiteral("cannot write the header: %1").arg(avError(rc)));
        if (video && !writeVideo(*video))
            return false;
        if (audio && !writeAudio(*audio))
            return false;
        if ((rc = av_write_trailer(m_format)) < 0)
            return fail(QStringLiteral("cannot finish the file: %1").arg(avError(rc)));
        return true;
    }

private:
    // Returns false in every case, so that a caller can report and leave in one statement.
    bool fail(const QString &why)
    {
        if (m_error)
            *m_error = why;
        return false;
    }

    bool open(Stream &s, const AVCodec *codec, AVDictionary **options, const QString &fourcc)
    {
        // Has to be set before avcodec_open2(): the encoder then puts its headers into extradata,
        // which avcodec_parameters_from_context() below copies for the muxer, instead of into the
        // packets.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            s.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(s.encoder, codec, options);
        // avcodec_open2() leaves the options it did not use in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(options);
        if (rc < 0)
            return fail(QStringLiteral("cannot open the %1 encoder: %2").arg(QLatin1String(codec->name), avError(rc)));
        s.stream = avformat_new_stream(m_format, nullptr);
        if (!s.stream)
            return fail(QStringLiteral("out of memory"));
        // Only a wish: avformat_write_header() may choose another time base, which is why drain()
        // rescales each packet.
        s.stream->time_base = s.encoder->time_base;
        avcodec_parameters_from_context(s.stream->codecpar, s.encoder);
        // Set after the parameters are copied, or the copy would overwrite it. MKTAG puts the
        // first character in the lowest byte, so "XVID" becomes 0x44495658. A string of another
        // length leaves the copied tag alone.
        if (fourcc.size() == 4) {
            const QByteArray tag = fourcc.toLatin1();
            s.stream->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
        }
        return true;
    }

    bool addVideo(const VideoEncoding &video)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(video.encoder.toLatin1().constData());
        if (!codec)
            return fail(QStringLiteral("no encoder %1").arg(video.encoder));
        m_video.encoder = avcodec_alloc_context3(codec);
        AVCodecContext *enc = m_video.encoder;
        AVPixelFormat format = av_get_pix_fmt(video.pixelFormat.toLatin1().constData());
        // Runs only when the requested name gave no format, and takes the first one the encoder
        // lists other than PAL8. A palette is therefore used only when asked for by name.
        for (const AVPixelFormat *f = codec->pix_fmts; format == AV_PIX_FMT_NONE && f && *f != AV_PIX_FMT_NONE; ++f)
            if (*f != AV_PIX_FMT_PAL8)
                format = *f;
        if (format == AV_PIX_FMT_NONE)
            return fail(QStringLiteral("no picture format for %1").arg(video.encoder));
        enc->pix_fmt = format;
        enc->width = video.size.width();
        enc->height = video.size.height();
        // One tick is one picture, so writeVideo() can use the picture's index as its timestamp:
        // at 25 pictures per second, index 10 is shown at 0.4 s.
        enc->time_base = AVRational{1, video.framesPerSecond};
        enc->framerate = AVRational{video.framesPerSecond, 1};
        // Asks for key frames at most six pictures apart and no B-frames, so packets leave the
        // encoder in display order.
        enc->gop_size = 6;
        enc->max_b_frames = 0;
        enc->bit_rate = 400000;
        AVDictionary *options = nullptr;
        if (video.encoder == QLatin1String("libx264"))
            av_dict_set(&options, "preset", "ultrafast", 0);
        return open(m_video, codec, &options, video.fourcc);
    }

    bool addAudio(const AudioEncoding &audio)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(audio.encoder.toLatin1().constData());
        if (!codec)
            return fail(QStringLiteral("no encoder %1").arg(audio.encoder));
        m_audio.encoder = avcodec_alloc_context3(codec);
        AVCodecContext *enc = m_audio.encoder;
        // The first format the encoder lists may be planar or packed; writeAudio() fills either,
        // but fails on sample types its switch does not name.
        enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        enc->sample_rate = audio.sampleRate;
        av_channel_layout_default(&enc->ch_layout, audio.channels);
        enc->time_base = AVRational{1, audio.sampleRate};
        // Without a positive rate the encoder keeps its own default.
        if (audio.bitRate > 0)
            enc->bit_rate = audio.bitRate;
        AVDictionary *options = nullptr;
        return open(m_audio, codec, &options, {});
    }

    // Gives the encoder one frame and writes every packet it has ready, so that the next send
    // finds room. A null frame marks the end of the stream and brings out the packets still held
    // back; after it the encoder accepts no more frames.
    bool drain(Stream &s, AVFrame *frame)
    {
        int rc = avcodec_send_frame(s.encoder, frame);
        if (rc < 0)
            return fail(QStringLiteral("encoding failed: %1").arg(avError(rc)));
        while ((rc = avcodec_receive_packet(s.encoder, m_packet)) >= 0) {
            // Converts ticks between the two time bases: timestamp 10 in units of 1/25 s becomes
            // 400 where the muxer chose 1/1000 s.
            av_packet_rescale_ts(m_packet, s.encoder->time_base, s.stream->time_base);
            m_packet->stream_index = s.stream->index;
            // Takes over the packet's data and leaves m_packet blank, ready for the next receive.
            if ((rc = av_interleaved_write_frame(m_format, m_packet)) < 0)
                return fail(QStringLiteral("cannot write: %1").arg(avError(rc)));
        }
        // EAGAIN means the encoder wants more input, and EOF that flushing is complete; both are
        // normal ends of the loop.
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || fail(QStringLiteral("encoding failed: %1").arg(avError(rc)));
    }

    bool writeVideo(const VideoEncoding &video)
    {
        AVCodecContext *enc = m_video.encoder;
        for (int i = 0; i < video.frameCount; ++i) {
            const QImage picture = frame(video.size, i, video.frameCount).convertToFormat(QImage::Format_RGB32);
            // The encoder may still hold a reference to the previous buffer, so each picture gets
            // a new one. Unreferencing also clears the fields, so format and size must be set
            // again before the buffer is allocated.
            av_frame_unref(m_frame);
            m_frame->format = enc->pix_fmt;
            m_frame->width = enc->width;
            m_frame->height = enc->height;
            if (av_frame_get_buffer(m_frame, 0) < 0)
                return fail(QStringLiteral("out of memory"));
            // swscale does not write palette pictures, so the indices are filled in by hand.
            if (enc->pix_fmt == AV_PIX_FMT_PAL8) {
                if (!toPalette(picture))
                    return false;
                m_frame->pts = i;
                if (!drain(m_video, m_frame))
                    return false;
                continue;
            }
            // The context is made for the first picture and returned again while the parameters
            // stay the same. Width and height match on both sides, so only the pixel format
            // changes.
            m_scaler = sws_getCachedContext(m_scaler, enc->width, enc->height, AV_PIX_FMT_RGB32, enc->width,
                                            enc->height, enc->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m_scaler)
                return fail(QStringLiteral("cannot convert pictures to %1")
                                .arg(QLatin1String(av_get_pix_fmt_name(enc->pix_fmt))));
            const uint8_t *planes[1] = {picture.constBits()};
            const int strides[1] = {int(picture.bytesPerLine())};
            sws_scale(m_scaler, planes, strides, 0, enc->height, m_frame->data, m_frame->linesize);
            m_frame->pts = i;
            if (!drain(m_video, m_frame))
                return false;
        }
        return drain(m_video, nullptr);
    }

    // The test pictures have a few colours: each gets an entry of the palette.
    bool toPalette(const QImage &picture)
    {
        // In a PAL8 frame, data[0] holds one index byte per pixel and data[1] the 256 colours.
        auto *palette = reinterpret_cast<uint32_t *>(m_frame->data[1]);
        std::vector<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            // Rows are linesize bytes apart, which can be more than the width because of padding.
            uint8_t *out = m_frame->data[0] + y * m_frame->linesize[0];
            for (int x = 0; x < picture.width(); ++x) {
                auto found = std::find(colours.begin(), colours.end(), row[x]);
                if (found == colours.end()) {
                    if (colours.size() == 256)
                        return fail(QStringLiteral("more than 256 colours for a palette"));
                    colours.push_back(row[x]);
                    found = colours.end() - 1;
                }
                // Indices follow the order of first appearance: pixels red, blue, red give 0, 1,
                // 0.
                out[x] = uint8_t(found - colours.begin());
            }
        }
        // Unused entries become opaque black, so the whole table is defined.
        for (size_t i = 0; i < 256; ++i)
            palette[i] = i < colours.size() ? (colours[i] | 0xFF000000u) : 0xFF000000u;
        return true;
    }

    bool writeAudio(const AudioEncoding &audio)
    {
        AVCodecContext *enc = m_audio.encoder;
        const qint64 total = qint64(audio.seconds * audio.sampleRate);
        // Such an encoder needs full frames, so the last one is filled up with silence. With 22050
        // samples and a frame size of 1024, the 22nd frame carries 546 samples of tone and 478
        // zeros; otherwise it is just 546 samples long.
        const bool fixed = enc->frame_size > 0 && !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        const int chunk = enc->frame_size > 0 ? enc->frame_size : 1024;
        const AVSampleFormat format = enc->sample_fmt;
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = enc->ch_layout.nb_channels;
        for (qint64 next = 0; next < total; next += chunk) {
            const int count = fixed ? chunk : int(std::min<qint64>(chunk, total - next));
            av_frame_unref(m_frame);
            m_frame->format = format;
            m_frame->sample_rate = enc->sample_rate;
            av_channel_layout_copy(&m_frame->ch_layout, &enc->ch_layout);
            m_frame->nb_samples = count;
            if (av_frame_get_buffer(m_frame, 0) < 0)
                return fail(QStringLiteral("out of memory"));
            for (int i = 0; i < count; ++i) {
                const qint64 at = next + i;
                // The phase comes from the position in the whole stream, not in the frame, so the
                // tone runs on without a jump between frames.
                const double v = at < total ? kToneLevel * std::sin(2 * M_PI * kToneHz * double(at) / audio.sampleRate) : 0.0;
                for (int c = 0; c < channels; ++c) {
                    // Planar formats have one plane per channel; packed ones interleave them in
                    // plane 0, where sample 3 of the second stereo channel is at index 7.
                    uint8_t *plane = m_frame->extended_data[planar ? c : 0];
                    const int index = planar ? i : i * channels + c;
                    // Mapping planar formats to their packed twins lets one case serve both
                    // layouts.
                    switch (av_get_packed_sample_fmt(format)) {
                    case AV_SAMPLE_FMT_U8: plane[index] = uint8_t(128 + std::lround(v * 127)); break;
                    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t *>(plane)[index] = int16_t(std::lround(v * 32767)); break;
                    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t *>(plane)[index] = int32_t(std::lround(v * 2147483647.0)); break;
                    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float *>(plane)[index] = float(v); break;
                    case AV_SAMPLE_FMT_DBL: reinterpret_cast<double *>(plane)[index] = v; break;
                    default: return fail(QStringLiteral("sample format %1 is not written here")
                                             .arg(QLatin1String(av_get_sample_fmt_name(format))));
                    }
                }
            }
            // The time base is one sample, so the timestamp is the number of samples per channel
            // before this frame.
            m_frame->pts = next;
            if (!drain(m_audio, m_frame))
                return false;
        }
        return drain(m_audio, nullptr);
    }

    QString *m_error = nullptr;
    AVFormatContext *m_format = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    SwsContext *m_scaler = nullptr;
    Stream m_video;
    Stream m_audio;
};

} // namespace

// A stream whose encoding is not given is left out. The Writer is destroyed on return, so the file
// is closed by the time the caller sees the result.
bool encodeMedium(const QString &path, const char *container, const std::optional<VideoEncoding> &video,
                  const std::optional<AudioEncoding> &audio, QString *error)
{
    Writer writer;
    return writer.run(path, container, video, audio, error);
}

// Estimates the pitch from the first channel of interleaved 16-bit samples; 0 means that no tone
// could be measured.
double toneFrequency(const QByteArray &samples, int channels, int sampleRate)
{
    if (channels <= 0 || sampleRate <= 0)
        return 0;
    const auto *data = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype frames = samples.size() / qsizetype(sizeof(qint16) * channels);
    // Crossings counted with a margin, so that noise around zero does not count.
    const int margin = int(kToneLevel * 32767 / 4);
    int side = 0;
    qsizetype first = -1;
    qsizetype last = -1;
    int crossings = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        const int v = data[i * channels];
        const int now = v > margin ? 1 : v < -margin ? -1 : 0;
        // Values inside the margin keep the last side, so a crossing counts only once the signal
        // has clearly reached the other side.
        if (now == 0 || now == side)
            continue;
        // The first side reached is only a starting point, as nothing was crossed to get there.
        if (side != 0) {
            ++crossings;
            if (first < 0)
                first = i;
            last = i;
        }
        side = now;
    }
    if (crossings < 4 || last <= first)
        return 0;
    // Neighbouring crossings are half a period apart, so 9 crossings span 4 periods; over 400
    // frames at 44100 Hz that gives 441 Hz.
    return (crossings - 1) / 2.0 * sampleRate / double(last - first);
}

} // namespace mediafixtures
