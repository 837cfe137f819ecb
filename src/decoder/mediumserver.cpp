#include "decoder/mediumserver.h"

#include "decoder/ffmpegdecoder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace tuxelan::MediumServer {

namespace {

using namespace DecoderChannel;

// Larger media are refused unopened: no clip of a disc comes near it.
constexpr std::uint64_t kMaxMediumBytes = std::uint64_t(4) << 30;

[[noreturn]] void leave()
{
    ::_exit(0);
}

// One call's share of a core: the process ends when a call takes more processor time
// (SIGPROF's own action). Time spent waiting for the medium's bytes does not count.
void armDeadline(std::uint32_t milliseconds)
{
    itimerval timer{};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = suseconds_t(milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

// The medium, read from the program: each read asks it for the bytes.
class ChannelDevice final : public QIODevice {
public:
    explicit ChannelDevice(qint64 size) : m_size(size), m_message(sizeof(MediumCall) + std::size_t(kMaxMediumRead))
    {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 wanted = std::min<qint64>({maxSize, m_size - pos(), kMaxMediumRead});
        if (wanted <= 0)
            return 0;
        MediumEvent ask;
        ask.op = MediumOp::Read;
        ask.offset = pos();
        ask.count = wanted;
        if (!send(kFd, &ask, sizeof(ask)))
            leave();
        int passed = -1;
        const std::ptrdiff_t got = receiveSome(kFd, m_message.data(), sizeof(MediumCall), m_message.size(), &passed);
        if (passed >= 0)
            ::close(passed);
        MediumCall answer;
        if (got < 0)
            leave();
        std::memcpy(&answer, m_message.data(), sizeof(answer));
        // The program answers a read with its bytes and nothing else.
        if (answer.op != MediumOp::Data || answer.count > wanted
            || (answer.count >= 0 && got != std::ptrdiff_t(sizeof(MediumCall) + std::size_t(answer.count))))
            leave();
        if (answer.count < 0)
            return -1;
        std::memcpy(data, m_message.data() + sizeof(MediumCall), std::size_t(answer.count));
        return answer.count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    std::vector<char> m_message;
};

MediumEvent describe(const FfmpegDecoder &decoder, MediumOp op, bool ok)
{
    MediumEvent event;
    event.op = op;
    event.flags = (ok ? MediumFlag::Ok : 0) | (decoder.hasAudio() ? MediumFlag::HasAudio : 0)
                  | (decoder.hasVideo() ? MediumFlag::HasVideo : 0)
                  | (decoder.declaresNothing() ? MediumFlag::DeclaresNothing : 0)
                  | (decoder.atEnd() ? MediumFlag::AtEnd : 0);
    event.sampleRate = decoder.sampleRate();
    event.channels = decoder.channelCount();
    event.audioEndUs = decoder.audioEndUs();
    event.videoEndUs = decoder.videoEndUs();
    return event;
}

void sendOrLeave(const MediumEvent &event, int passFd = -1)
{
    const bool sent = send(kFd, &event, sizeof(event), passFd);
    if (passFd >= 0)
        ::close(passFd);
    if (!sent)
        leave();
}

// Each picture in a memory file of its own, then the step's end with its sound.
void sendOutput(const FfmpegDecoder &decoder, const MediumDecoder::Output &out)
{
    for (const MediumDecoder::VideoFrame &frame : out.frames) {
        MediumEvent event;
        event.op = MediumOp::Frame;
        event.offset = frame.timeUs;
        const int pixels = pictureToMemoryFile(frame.image, QPoint(), &event.picture);
        if (pixels < 0)
            leave(); // out of memory: the program takes it for the end of the medium
        sendOrLeave(event, pixels);
    }
    MediumEvent end = describe(decoder, MediumOp::Stepped, true);
    end.count = out.audio.size();
    int sound = -1;
    if (!out.audio.isEmpty()) {
        sound = sealedMemoryFile("sound", out.audio.constData(), std::size_t(out.audio.size()));
        if (sound < 0)
            leave();
    }
    sendOrLeave(end, sound);
}

} // namespace

void serve(const Request &request)
{
    // A damaged medium is no news; the libraries would otherwise write to stderr.
    av_log_set_level(AV_LOG_FATAL);
    if (request.size == 0 || request.size > kMaxMediumBytes
        || (request.mediaType != std::uint32_t(MediaType::WaveAudio)
            && request.mediaType != std::uint32_t(MediaType::AviVideo)))
        leave();
    ChannelDevice device(qint64(request.size));
    FfmpegDecoder decoder(std::make_shared<const std::atomic_bool>(false));
    armDeadline(request.deadlineMs);
    const bool opened = decoder.open(&device, MediaType(request.mediaType));
    armDeadline(0);
    sendOrLeave(describe(decoder, MediumOp::Opened, opened));
    if (!opened)
        leave();
    for (;;) {
        MediumCall call;
        int passed = -1;
        if (!receive(kFd, &call, sizeof(call), &passed))
            leave(); // the program closed the channel: the medium is done with
        if (passed >= 0)
            ::close(passed);
        switch (call.op) {
        case MediumOp::SetOutput:
            decoder.setAudioOutput(call.sampleRate, call.channels);
            break;
        case MediumOp::Step: {
            MediumDecoder::Output out;
            armDeadline(request.deadlineMs);
            decoder.step(out);
            armDeadline(0);
            sendOutput(decoder, out);
            break;
        }
        case MediumOp::Rewind: {
            armDeadline(request.deadlineMs);
            const bool rewound = decoder.rewind();
            armDeadline(0);
            sendOrLeave(describe(decoder, MediumOp::Rewound, rewound));
            break;
        }
        case MediumOp::Crash:
            __builtin_trap();
        case MediumOp::Hang:
            armDeadline(request.deadlineMs);
            for (volatile bool spinning = true; spinning;) {}
            leave();
        default:
            leave();
        }
    }
}

} // namespace tuxelan::MediumServer
