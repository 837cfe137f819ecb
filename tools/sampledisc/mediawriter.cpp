/*
 * Writes WAV and AVI files through FFmpeg's libraries, from mono sample tracks and from pictures
 * fetched one by one through a callback. The public writers check their arguments first, then
 * drive a Muxer in a fixed order: create, add the streams, begin, write packets, end. AudioFeeder
 * cuts a track into encoder frames and FrameConverter turns pictures into the encoder's pixel
 * format; both hand their frames to Muxer::encode, which passes the resulting packets to the
 * container. MS RLE video takes another path: its pictures are coded here and go to Muxer::write
 * as finished packets.
 */
#include "mediawriter.h"

#include <QFile>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace sampledisc {
namespace {

// av_strerror puts a generic message in the buffer even for a code it does not know, so its result
// needs no check.
QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Returns false in every case, so a caller can report and leave with one `return fail(...)`. A
// null `error` drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// One output file: the container, its streams' encoders, and the packets between them.
// Everything is released by the destructor, whichever step failed.
class Muxer {
public:
    // The encoder belongs to the Muxer and is freed in its destructor; the AVStream belongs to the
    // format context and goes with it.
    struct Stream {
        AVCodecContext *encoder = nullptr;
        AVStream *stream = nullptr;
    };

    Muxer() = default;
    Muxer(const Muxer &) = delete;
    Muxer &operator=(const Muxer &) = delete;
    ~Muxer()
    {
        for (Stream &s : m_streams)
            avcodec_free_context(&s.encoder);
        // avformat_free_context does not close the output, so a file still open after a failed
        // step is closed here first. After a successful end() `pb` is already null.
        if (m_format) {
            if (m_format->pb)
                avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
        av_packet_free(&m_packet);
    }

    // Only allocates the container and the shared packet; the file itself is not opened until
    // begin(), so a failure while streams are being set up leaves an existing file at `path`
    // untouched.
    bool create(const QString &path, const char *formatName, QString *error)
    {
        m_path = path;
        int rc = avformat_alloc_output_context2(&m_format, nullptr, formatName, nullptr);
        if (rc < 0 || !m_format)
            return fail(error, QStringLiteral("cannot create the %1 container: %2")
                                       .arg(QString::fromLatin1(formatName), avErrorText(rc)));
        m_packet = av_packet_alloc();
        return m_packet != nullptr || fail(error, QStringLiteral("out of memory"));
    }

    // Opens an encoder set up by `configure` and adds its stream; returns its index or -1.
    int addStream(AVCodecID codecId, const std::function<void(AVCodecContext *)> &configure,
                  QString *error)
    {
        const AVCodec *codec = avcodec_find_encoder(codecId);
        if (!codec) {
            fail(error, QStringLiteral("no encoder for %1").arg(QString::fromLatin1(avcodec_get_name(codecId))));
            return -1;
        }
        Stream s;
        s.encoder = avcodec_alloc_context3(codec);
        if (!s.encoder) {
            fail(error, QStringLiteral("out of memory"));
            return -1;
        }
        // Stored before anything else can fail, so that the destructor frees the encoder on each
        // error return below.
        m_streams.push_back(s);
        Stream &added = m_streams.back();
        // Has to run before avcodec_open2, which reads the size, rate and format settings and
        // fixes them. The callback is used only during this call, so it may capture locals by
        // reference.
        configure(added.encoder);
        int rc = avcodec_open2(added.encoder, codec, nullptr);
        if (rc < 0) {
            fail(error, QStringLiteral("cannot open the %1 encoder: %2")
                                .arg(QString::fromLatin1(codec->name), avErrorText(rc)));
            return -1;
        }
        added.stream = avformat_new_stream(m_format, nullptr);
        if (!added.stream) {
            fail(error, QStringLiteral("out of memory"));
            return -1;
        }
        // This is only a request: writing the header may replace the stream's time base, which is
        // why encode() rescales each packet.
        added.stream->time_base = added.encoder->time_base;
        // The container header is written from codecpar, so the settings of the opened encoder are
        // copied there before begin().
        avcodec_parameters_from_context(added.stream->codecpar, added.encoder);
        return int(m_streams.size()) - 1;
    }

    // Adds a stream of packets coded elsewhere; the caller fills its parameters.
    AVStream *addCopiedStream(AVRational timeBase)
    {
        // The stream gets no entry in m_streams, so encode() cannot address it; its packets go
        // straight to write(). Returns null when out of memory.
        AVStream *stream = avformat_new_stream(m_format, nullptr);
        if (stream)
            stream->time_base = timeBase;
        return stream;
    }

    // Call once, after all streams are added and their parameters filled in, and before the first
    // packet: the header describes every stream.
    bool begin(QString *error)
    {
        const QByteArray name = QFile::encodeName(m_path);
        int rc = avio_open(&m_format->pb, name.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(error, QStringLiteral("cannot create %1: %2").arg(m_path, avErrorText(rc)));
        rc = avformat_write_header(m_format, nullptr);
        if (rc < 0)
            return fail(error, QStringLiteral("cannot write the header of %1: %2").arg(m_path, avErrorText(rc)));
        return true;
    }

    // Sends a frame (nullptr: flush) to stream `index`'s encoder and writes what comes out.
    bool encode(int index, AVFrame *frame, QString *error)
    {
        Stream &s = m_streams[size_t(index)];
        int rc = avcodec_send_frame(s.encoder, frame);
        if (rc < 0)
            return fail(error, QStringLiteral("encoding failed: %1").arg(avErrorText(rc)));
        // One frame may yield no packet, one or several. EAGAIN means the encoder wants more
        // input, and EOF means that a flush has drained it; both end the loop as success.
        for (;;) {
            rc = avcodec_receive_packet(s.encoder, m_packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(error, QStringLiteral("encoding failed: %1").arg(avErrorText(rc)));
            // The encoder stamps packets in its own time base, while the container expects the one
            // that the stream has after the header was written.
            av_packet_rescale_ts(m_packet, s.encoder->time_base, s.stream->time_base);
            m_packet->stream_index = s.stream->index;
            if (!write(m_packet, error))
                return false;
        }
    }

    // Queues the packet until it can be written in time order among the streams. FFmpeg takes over
    // the packet's reference and leaves it blank, so encode() can use m_packet again at once.
    // Timestamps within a stream must rise.
    bool write(AVPacket *packet, QString *error)
    {
        int rc = av_interleaved_write_frame(m_format, packet);
        if (rc < 0)
            return fail(error, QStringLiteral("cannot write %1: %2").arg(m_path, avErrorText(rc)));
        return true;
    }

    // The trailer writes out packets still queued and completes the file, so the encoders must be
    // flushed before this call.
    bool end(QString *error)
    {
        int rc = av_write_trailer(m_format);
        if (rc < 0)
            return fail(error, QStringLiteral("cannot finish %1: %2").arg(m_path, avErrorText(rc)));
        // Closed here and not left to the destructor, because buffered data may fail to reach the
        // disk only at this point and the caller must hear of it.
        rc = avio_closep(&m_format->pb);
        if (rc < 0)
            return fail(error, QStringLiteral("cannot close %1: %2").arg(m_path, avErrorText(rc)));
        return true;
    }

    AVCodecContext *encoder(int index) const { return m_streams[size_t(index)].encoder; }

private:
    QString m_path;
    AVFormatContext *m_format = nullptr;
    AVPacket *m_packet = nullptr;
    // Holds encoded streams only, in the order added; the index from addStream() refers to this
    // list.
    std::vector<Stream> m_streams;
};

AVCodecID audioCodecId(AudioCodec codec)
{
    switch (codec) {
    case AudioCodec::PcmU8: return AV_CODEC_ID_PCM_U8;
    case AudioCodec::PcmS16: return AV_CODEC_ID_PCM_S16LE;
    case AudioCodec::ImaAdpcm: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case AudioCodec::MsAdpcm: return AV_CODEC_ID_ADPCM_MS;
    }
    // Reached for a value that matches no case; addStream() then finds no encoder and reports it.
    return AV_CODEC_ID_NONE;
}

// Feeds a mono track to its encoder in the frame size the encoder wants; ADPCM blocks
// are fixed, so the last one is completed with silence.
class AudioFeeder {
public:
    // The encoder must already be open, since its frame size is read here. Muxer and track are
    // kept by reference and have to outlive the feeder.
    AudioFeeder(Muxer &muxer, int stream, const AudioTrack &track)
        : m_muxer(muxer), m_stream(stream), m_track(track)
    {
        AVCodecContext *enc = m_muxer.encoder(m_stream);
        // PCM encoders report a frame size of 0, meaning that any length will do; 1024 samples is
        // then used.
        m_frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
        m_frame = av_frame_alloc();
    }
    ~AudioFeeder() { av_frame_free(&m_frame); }
    AudioFeeder(const AudioFeeder &) = delete;
    AudioFeeder &operator=(const AudioFeeder &) = delete;

    // Encodes the samples up to `untilSample` (clamped to the track); -1 means all.
    bool feed(qint64 untilSample, QString *error)
    {
        const qint64 total = qint64(m_track.samples.size());
        const qint64 until = untilSample < 0 ? total : std::min(untilSample, total);
        // Works in whole frames, so it may run past the limit. With 1024-sample frames and a limit
        // of 1470, two frames are encoded and m_next stands at 2048; the next call continues from
        // there.
        while (m_next < until) {
            if (!encodeOne(error))
                return false;
        }
        return true;
    }

    // Encodes the remaining samples, then sends the null frame that drains the encoder. No more
    // samples can be fed afterwards.
    bool flush(QString *error)
    {
        return feed(-1, error) && m_muxer.encode(m_stream, nullptr, error);
    }

private:
    bool encodeOne(QString *error)
    {
        AVCodecContext *enc = m_muxer.encoder(m_stream);
        const qint64 total = qint64(m_track.samples.size());
        // True for encoders that accept only full frames. The final frame then keeps its full
        // length, and the loop below fills the part beyond the track with zeros.
        const bool fixed = !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                           && enc->frame_size > 0;
        const int count = fixed ? m_frameSize : int(std::min<qint64>(m_frameSize, total - m_next));
        // The encoder may still hold a reference to the last buffer, so each frame gets a new one.
        av_frame_unref(m_frame);
        m_frame->format = enc->sample_fmt;
        m_frame->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &enc->ch_layout);
        m_frame->nb_samples = count;
        int rc = av_frame_get_buffer(m_frame, 0);
        if (rc < 0)
            return fail(error, QStringLiteral("out of memory"));
        for (int i = 0; i < count; ++i) {
            const qint64 at = m_next + i;
            const qint16 s = at < total ? m_track.samples[size_t(at)] : 0;
            // Takes the high byte and moves it to the unsigned range: -32768 becomes 0, 0 becomes
            // 128 and 32767 becomes 255.
            if (enc->sample_fmt == AV_SAMPLE_FMT_U8)
                m_frame->data[0][i] = quint8((s >> 8) + 128);
            else
                reinterpret_cast<qint16 *>(m_frame->data[0])[i] = s;
        }
        // Counted in samples, which matches the encoder's time base of 1/sampleRate.
        m_frame->pts = m_next;
        m_next += count;
        return m_muxer.encode(m_stream, m_frame, error);
    }

    Muxer &m_muxer;
    int m_stream;
    const AudioTrack &m_track;
    int m_frameSize = 1024;
    // Next sample to encode; padding in the last frame can carry it past the end of the track.
    qint64 m_next = 0;
    AVFrame *m_frame = nullptr;
};

int addAudioStream(Muxer &muxer, const AudioTrack &audio, QString *error)
{
    return muxer.addStream(audioCodecId(audio.codec), [&](AVCodecContext *enc) {
        enc->sample_rate = audio.sampleRate;
        enc->time_base = AVRational{1, audio.sampleRate};
        // Takes the first format the encoder lists. AudioFeeder can fill unsigned 8-bit and signed
        // 16-bit samples, so a codec added here must use one of these.
        enc->sample_fmt = enc->codec->sample_fmts ? enc->codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&enc->ch_layout, 1);
        if (audio.codec == AudioCodec::ImaAdpcm || audio.codec == AudioCodec::MsAdpcm)
            av_opt_set_int(enc->priv_data, "block_size", 512, 0); // usual for 22 kHz mono
    }, error);
}

// Checks the rate alone. An empty track passes, and the feeder then goes straight to draining the
// encoder.
bool checkAudio(const AudioTrack &audio, QString *error)
{
    if (audio.sampleRate < 1000 || audio.sampleRate > 192000)
        return fail(error, QStringLiteral("unsupported sample rate %1").arg(audio.sampleRate));
    return true;
}

// Pairs an encoder with the pixel format its frames are converted to.
struct VideoFormat {
    AVCodecID codecId;
    AVPixelFormat pixelFormat;
};

VideoFormat videoFormat(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::Cinepak: return {AV_CODEC_ID_CINEPAK, AV_PIX_FMT_RGB24};
    case VideoCodec::MsVideo1: return {AV_CODEC_ID_MSVIDEO1, AV_PIX_FMT_RGB555};
    // Full-range 4:2:0, as JPEG has it; the planes are converted as YUV420P, see below.
    case VideoCodec::Mjpeg: return {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P};
    case VideoCodec::Raw: return {AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24};
    }
    return {AV_CODEC_ID_NONE, AV_PIX_FMT_NONE};
}

// Turns the caller's pictures into frames of one pixel format and size.
class FrameConverter {
public:
    FrameConverter(QSize size, AVPixelFormat target) : m_size(size), m_target(target)
    {
        // swscale warns about the deprecated YUVJ formats; convert to the same planes
        // as YUV420P and ask for full range instead.
        const AVPixelFormat scaled = target == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : target;
        m_scaler = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGB32, size.width(),
                                  size.height(), scaled, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (m_scaler && scaled != target) {
            // JPEG uses the BT.601 matrix. The two 1s ask for full range on the source and target
            // sides; 0 leaves brightness alone, and 1 << 16 is 1.0 in fixed point for contrast and
            // saturation.
            const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
            sws_setColorspaceDetails(m_scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        m_frame = av_frame_alloc();
    }
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;
    ~FrameConverter()
    {
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
    }

    // The constructor cannot return an error, so check this before the first convert().
    bool valid() const { return m_scaler && m_frame; }

    // The returned frame stays owned by the converter and is valid until the next call. A null
    // picture becomes black, one of another size is stretched to fit, and null comes back if no
    // buffer can be had.
    AVFrame *convert(const QImage &picture, qint64 pts)
    {
        QImage source = picture.isNull() ? QImage(m_size, QImage::Format_RGB32) : picture;
        if (picture.isNull())
            source.fill(Qt::black);
        if (source.size() != m_size)
            source = source.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The scaler was set up for 32-bit RGB input, so any other layout would be misread.
        source = source.convertToFormat(QImage::Format_RGB32);
        // The encoder may still hold the previous frame's buffer: take a fresh one.
        av_frame_unref(m_frame);
        // Carries the format the encoder was opened with, even where the scaler was told YUV420P;
        // the planes are laid out alike.
        m_frame->format = m_target;
        m_frame->width = m_size.width();
        m_frame->height = m_size.height();
        if (m_target == AV_PIX_FMT_YUVJ420P)
            m_frame->color_range = AVCOL_RANGE_JPEG;
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return nullptr;
        const uint8_t *srcPlanes[1] = {source.constBits()};
        const int srcStrides[1] = {int(source.bytesPerLine())};
        sws_scale(m_scaler, srcPlanes, srcStrides, 0, m_size.height(), m_frame->data, m_frame->linesize);
        m_frame->pts = pts;
        return m_frame;
    }

private:
    QSize m_size;
    AVPixelFormat m_target;
    SwsContext *m_scaler = nullptr;
    AVFrame *m_frame = nullptr;
};

// Cinepak and MS Video 1 code blocks of 4 by 4 pixels, hence the rule for both sides: 320x240
// passes, 322x240 does not. The lower bound also rejects empty and negative sizes.
bool checkVideo(QSize size, int framesPerSecond, int frameCount, QString *error)
{
    if (size.width() < 4 || size.height() < 4 || size.width() % 4 || size.height() % 4)
        return fail(error, QStringLiteral("frame size %1x%2 is not a multiple of 4")
                                   .arg(size.width()).arg(size.height()));
    if (framesPerSecond < 1 || framesPerSecond > 120)
        return fail(error, QStringLiteral("unsupported frame rate %1").arg(framesPerSecond));
    if (frameCount < 1)
        return fail(error, QStringLiteral("a clip needs at least one frame"));
    return true;
}

// A palette of 6 levels per primary plus 40 greys, so that any picture keeps its hues.
std::vector<quint32> rlePalette()
{
    // The loop order fixes the colour at index r * 36 + g * 6 + b, and rleIndex() relies on it.
    // Steps of 51 run from 0 to 255.
    std::vector<quint32> palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(qRgb(r * 51, g * 51, b * 51));
    // Fills indexes 216 to 255 with greys from 3 up to 253, bringing the table to 256 entries.
    for (int i = 0; i < 40; ++i) {
        const int v = 3 + i * 250 / 39;
        palette.push_back(qRgb(v, v, v));
    }
    return palette;
}

// Rounds each primary to the nearest of the six levels: 76 gives 1 and 77 gives 2. The colour
// (255, 128, 0) gives levels 5, 3, 0 and so index 5 * 36 + 3 * 6 + 0 = 198. Results lie between 0
// and 215.
int rleIndex(QRgb c)
{
    const int r = (qRed(c) + 25) / 51, g = (qGreen(c) + 25) / 51, b = (qBlue(c) + 25) / 51;
    return r * 36 + g * 6 + b;
}

// Codes one picture as RLE8: rows from the bottom up, each a list of (count, index)
// runs closed by an end-of-line escape, the last one by the end-of-picture escape.
QByteArray rle8(const QImage &picture)
{
    QByteArray out;
    const int w = picture.width();
    for (int y = picture.height() - 1; y >= 0; --y) {
        // Reads pixels as 32-bit values, so the caller must pass a Format_RGB32 picture.
        const QRgb *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < w;) {
            const int index = rleIndex(row[x]);
            int run = 1;
            // The count is one byte, so long runs are split: 640 equal pixels become runs of 255,
            // 255 and 130. A count of 0 would mark an escape, and `run` starts at 1.
            while (x + run < w && run < 255 && rleIndex(row[x + run]) == index)
                ++run;
            out.append(char(run));
            out.append(char(index));
            x += run;
        }
        out.append('\0');
        // The pair 0, 0 ends a row and 0, 1 ends the picture. Row 0 is coded last, so it takes the
        // second form.
        out.append(y == 0 ? '\1' : '\0');
    }
    return out;
}

} // namespace

// The feeder is declared after the muxer and so destroyed before it, which its reference needs.
bool writeWav(const QString &path, const AudioTrack &audio, QString *error)
{
    if (!checkAudio(audio, error))
        return false;
    Muxer muxer;
    if (!muxer.create(path, "wav", error))
        return false;
    const int stream = addAudioStream(muxer, audio, error);
    if (stream < 0 || !muxer.begin(error))
        return false;
    AudioFeeder feeder(muxer, stream, audio);
    return feeder.flush(error) && muxer.end(error);
}

bool writeAvi(const QString &path, VideoCodec codec, QSize size, int framesPerSecond, int frameCount,
              const FrameSource &frames, const std::optional<AudioTrack> &audio, QString *error)
{
    if (!checkVideo(size, framesPerSecond, frameCount, error))
        return false;
    if (audio && !checkAudio(*audio, error))
        return false;
    const VideoFormat format = videoFormat(codec);
    Muxer muxer;
    if (!muxer.create(path, "avi", error))
        return false;
    const int video = muxer.addStream(format.codecId, [&](AVCodecContext *enc) {
        enc->width = size.width();
        enc->height = size.height();
        enc->pix_fmt = format.pixelFormat;
        // One tick per picture, so the picture number serves directly as its timestamp.
        enc->time_base = AVRational{1, framesPerSecond};
        enc->framerate = AVRational{framesPerSecond, 1};
        // Allows at most about a second between key frames, in codecs that use them.
        enc->gop_size = framesPerSecond;
        if (codec == VideoCodec::Mjpeg) {
            enc->color_range = AVCOL_RANGE_JPEG;
            // Selects a constant quantizer of 4 in place of a target bit rate; FF_QP2LAMBDA
            // converts it to the encoder's scale.
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = FF_QP2LAMBDA * 4;
        }
    }, error);
    if (video < 0)
        return false;
    const int sound = audio ? addAudioStream(muxer, *audio, error) : -1;
    if (audio && sound < 0)
        return false;
    if (!muxer.begin(error))
        return false;

    FrameConverter converter(size, format.pixelFormat);
    if (!converter.valid())
        return fail(error, QStringLiteral("cannot convert pictures to %1").arg(
                               QString::fromLatin1(av_get_pix_fmt_name(format.pixelFormat))));
    std::optional<AudioFeeder> feeder;
    if (audio)
        feeder.emplace(muxer, sound, *audio);
    for (int i = 0; i < frameCount; ++i) {
        // Sound up to the end of this frame first, so the file is interleaved as players expect.
        if (feeder && !feeder->feed(qint64(i + 1) * audio->sampleRate / framesPerSecond, error))
            return false;
        // Without a callback each picture is null, and the converter makes it black.
        AVFrame *frame = converter.convert(frames ? frames(i) : QImage(), i);
        if (!frame)
            return fail(error, QStringLiteral("out of memory"));
        if (!muxer.encode(video, frame, error))
            return false;
    }
    if (!muxer.encode(video, nullptr, error))
        return false;
    // Also writes any sound that lasts longer than the pictures, so the track is not cut off.
    if (feeder && !feeder->flush(error))
        return false;
    return muxer.end(error);
}

// Builds the stream description by hand, since no encoder is opened to supply it, and codes each
// picture with rle8().
bool writeMsRleAvi(const QString &path, QSize size, int framesPerSecond, int frameCount,
                   const FrameSource &frames, QString *error)
{
    if (!checkVideo(size, framesPerSecond, frameCount, error))
        return false;
    Muxer muxer;
    if (!muxer.create(path, "avi", error))
        return false;
    AVStream *stream = muxer.addCopiedStream(AVRational{1, framesPerSecond});
    if (!stream)
        return fail(error, QStringLiteral("out of memory"));
    AVCodecParameters *par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_MSRLE;
    par->width = size.width();
    par->height = size.height();
    par->format = AV_PIX_FMT_PAL8;
    par->bits_per_coded_sample = 8;
    stream->avg_frame_rate = AVRational{framesPerSecond, 1};
    // The palette travels after the bitmap header, as BGRX entries.
    const std::vector<quint32> palette = rlePalette();
    const int paletteBytes = 256 * 4;
    // Must come from FFmpeg's allocator, because the stream frees it along with its parameters.
    // Zeroing covers the required padding and the unused fourth byte of each entry.
    par->extradata = static_cast<uint8_t *>(av_mallocz(paletteBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return fail(error, QStringLiteral("out of memory"));
    par->extradata_size = paletteBytes;
    for (size_t i = 0; i < palette.size(); ++i) {
        const quint32 c = palette[i];
        uint8_t *entry = par->extradata + i * 4;
        entry[0] = uint8_t(qBlue(c));
        entry[1] = uint8_t(qGreen(c));
        entry[2] = uint8_t(qRed(c));
    }
    if (!muxer.begin(error))
        return false;

    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return fail(error, QStringLiteral("out of memory"));
    // Errors inside the loop clear this flag and do not return, so that the packet is freed in one
    // place below.
    bool ok = true;
    for (int i = 0; i < frameCount && ok; ++i) {
        QImage picture = frames ? frames(i) : QImage();
        if (picture.isNull()) {
            picture = QImage(size, QImage::Format_RGB32);
            picture.fill(Qt::black);
        }
        if (picture.size() != size)
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QByteArray coded = rle8(picture.convertToFormat(QImage::Format_RGB32));
        ok = av_new_packet(packet, int(coded.size())) >= 0;
        if (!ok) {
            fail(error, QStringLiteral("out of memory"));
            break;
        }
        std::memcpy(packet->data, coded.constData(), size_t(coded.size()));
        // Pictures are stored in display order, so both timestamps are the picture number.
        packet->pts = packet->dts = i;
        packet->duration = 1;
        packet->flags |= AV_PKT_FLAG_KEY; // every picture is coded whole
        packet->stream_index = stream->index;
        ok = muxer.write(packet, error);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return ok && muxer.end(error);
}

} // namespace sampledisc
