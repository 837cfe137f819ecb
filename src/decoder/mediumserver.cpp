/*
 * Decodes one medium for the program, answering its calls one at a time on the channel kFd.
 * serve() opens the medium and then loops over the calls. While the decoder works it pulls the
 * medium's bytes through ChannelDevice, which asks for them on that same channel, so Read
 * questions and their answers travel in the middle of a call. Pictures leave through FrameSlots as
 * Frame events, and the Stepped event that carries the sound closes the step. A channel that fails
 * or an answer that breaks the protocol ends the process through leave(), without an error
 * message.
 */
#include "decoder/mediumserver.h"

#include "decoder/ffmpegdecoder.h"

#include <QIODevice>

#include <algorithm>
#include <utility>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace tuxelan::MediumServer {

namespace {

using namespace DecoderChannel;

// What one step reads at most: packets, and sound before it answers.
constexpr std::int64_t kMaxStepPackets = 16;
// A threshold rather than a cap: it is looked at after a packet is decoded, so an answer can hold
// more sound than this.
constexpr qsizetype kStepSound = 16 * 1024;

// Larger media are refused unopened: no clip of a disc comes near it.
constexpr std::uint64_t kMaxMediumBytes = std::uint64_t(4) << 30;

// _exit() runs no destructors or exit handlers, so this can be called from deep inside the
// decoder, as ChannelDevice does. The program notices through the closed channel, not through the
// status.
[[noreturn]] void leave()
{
    ::_exit(0);
}

// One call's share of a core: the process ends when a call takes more processor time
// (SIGPROF's own action). Time spent waiting for the medium's bytes does not count.
void armDeadline(std::uint32_t milliseconds)
{
    // The interval stays zero, so the timer fires once. A zero value disarms it, which is how
    // armDeadline(0) ends a call's share.
    itimerval timer{};
    // 2500 ms becomes 2 s and 500000 µs; setitimer() refuses a microsecond part of a million or
    // more, hence the split.
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = suseconds_t(milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

// The medium, read from the program: each read asks it for the bytes.
class ChannelDevice final : public QIODevice {
public:
    // The buffer holds the largest answer, header and bytes together, and is reused for each read.
    explicit ChannelDevice(qint64 size) : m_size(size), m_message(sizeof(MediumCall) + std::size_t(kMaxMediumRead))
    {
        // Unbuffered keeps QIODevice from reading ahead, so the program is asked only for what the
        // decoder wants.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Random access makes QIODevice keep the position that readData() sends as the offset.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The smallest of what is wanted, what is left and what one message may carry. With a size
        // of 1000 and a position of 900, a read of 4096 asks for 100; at the end nothing is asked
        // and 0 is returned.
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
        // A descriptor has no place in a read's answer; left open, such descriptors would pile up
        // over the reads.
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
        // A negative count is the program's word that the read failed. It goes on as an error,
        // distinct from the 0 that means the end.
        if (answer.count < 0)
            return -1;
        // The count was checked against `wanted`, which is at most maxSize, so the copy fits the
        // caller's buffer.
        std::memcpy(data, m_message.data() + sizeof(MediumCall), std::size_t(answer.count));
        return answer.count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    std::vector<char> m_message;
};

// The decoder's state as it is now, sent with each answer except Frame. `ok` speaks only for the
// operation just done; `count` is left to the caller, which puts sound bytes or milliseconds
// there.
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

// Takes over passFd: it is closed here whether or not the event went out, since the receiver gets
// a descriptor of its own.
void sendOrLeave(const MediumEvent &event, int passFd = -1)
{
    const bool sent = send(kFd, &event, sizeof(event), passFd);
    if (passFd >= 0)
        ::close(passFd);
    if (!sent)
        leave();
}

// The medium's pictures, drawn into the frame slots (see DecoderChannel::kFrameSlots).
class FrameSlots {
public:
    // Without a usable control page m_control stays null, target() yields no slots and the
    // pictures travel as memory files. The size is checked first because touching a mapping beyond
    // the file's end raises SIGBUS. The mapping outlives the descriptor, which serve() closes
    // afterwards.
    explicit FrameSlots(int control)
    {
        struct stat info {};
        if (control < 0 || ::fstat(control, &info) != 0 || std::size_t(info.st_size) < kFrameSlotControlSize)
            return;
        void *page = ::mmap(nullptr, kFrameSlotControlSize, PROT_READ | PROT_WRITE, MAP_SHARED, control, 0);
        if (page != MAP_FAILED)
            m_control = static_cast<FrameSlotControl *>(page);
    }
    ~FrameSlots()
    {
        for (int i = 0; i < m_count; ++i) {
            ::munmap(m_slots[i].pixels, m_slots[i].size);
            if (m_slots[i].unsent >= 0)
                ::close(m_slots[i].unsent);
        }
        if (m_control)
            ::munmap(m_control, kFrameSlotControlSize);
    }
    FrameSlots(const FrameSlots &) = delete;
    FrameSlots &operator=(const FrameSlots &) = delete;

    // A picture to draw the next frame into: in a free slot, or null when there is none.
    QImage target(int width, int height)
    {
        // Four bytes a pixel without padding: 640x480 takes 1228800 bytes. A larger slot will do
        // as well, since the reply carries the line length.
        const std::size_t size = std::size_t(width) * 4 * std::size_t(height);
        int slot = -1;
        for (int i = 0; m_control && i < m_count && slot < 0; ++i)
            if (m_slots[i].size >= size && m_control->busy[i].load(std::memory_order_acquire) == 0)
                slot = i;
        // A slot is added only when no existing one is both free and large enough. On failure
        // m_count is unchanged, so a later frame can try again.
        if (slot < 0 && m_control && m_count < kFrameSlots) {
            const int fd = fixedSizeMemoryFile("frame", size);
            void *pixels = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (pixels == MAP_FAILED) {
                if (fd >= 0)
                    ::close(fd);
                return {};
            }
            slot = m_count++;
            m_slots[slot] = {static_cast<uchar *>(pixels), size, fd};
        }
        if (slot < 0)
            return {};
        // Marked before the picture is handed out, so that the next frame of the same step cannot
        // land in it. Nothing in this class clears the mark.
        m_control->busy[slot].store(1, std::memory_order_relaxed);
        // The image only borrows the slot's memory, so it must not be used after the FrameSlots
        // object is gone.
        return QImage(m_slots[slot].pixels, width, height, width * 4, QImage::Format_RGB32);
    }

    void send(const MediumDecoder::VideoFrame &frame)
    {
        MediumEvent event;
        event.op = MediumOp::Frame;
        event.offset = frame.timeUs;
        const QImage &picture = frame.image;
        // A slot picture is known by its address. An image that was copied to other memory matches
        // no slot and is sent below as a file of its own.
        for (int i = 0; i < m_count; ++i) {
            if (picture.constBits() != m_slots[i].pixels)
                continue;
            event.slot = i;
            Reply &reply = event.picture;
            reply.decoded = 1;
            reply.width = picture.width();
            reply.height = picture.height();
            reply.format = int(picture.format());
            reply.bytesPerLine = int(picture.bytesPerLine());
            // A slot's memory file goes with its first picture, once.
            sendOrLeave(event, std::exchange(m_slots[i].unsent, -1));
            return;
        }
        const int pixels = pictureToMemoryFile(picture, QPoint(), &event.picture);
        if (pixels < 0)
            leave(); // out of memory: the program takes it for the end of the medium
        sendOrLeave(event, pixels);
    }

private:
    struct Slot {
        uchar *pixels = nullptr;
        std::size_t size = 0;
        int unsent = -1; // the memory file, until it went to the program
    };

    FrameSlotControl *m_control = nullptr;
    Slot m_slots[kFrameSlots];
    // Slots below this are mapped and stay so until the destructor, so a slot's number means the
    // same memory for the whole conversation.
    int m_count = 0;
};

// The step's pictures, then its end with its sound.
void sendOutput(const FfmpegDecoder &decoder, const MediumDecoder::Output &out, FrameSlots &frameSlots)
{
    for (const MediumDecoder::VideoFrame &frame : out.frames)
        frameSlots.send(frame);
    MediumEvent end = describe(decoder, MediumOp::Stepped, true);
    // The count also tells how the sound comes: up to kMaxInlineSound bytes, none included, follow
    // in this message, more in the memory file passed with it.
    end.count = out.audio.size();
    if (end.count <= kMaxInlineSound) {
        if (!sendWithPayload(kFd, &end, sizeof(end), out.audio.constData(), std::size_t(end.count)))
            leave();
        return;
    }
    const int sound = sealedMemoryFile("sound", out.audio.constData(), std::size_t(out.audio.size()));
    if (sound < 0)
        leave();
    sendOrLeave(end, sound);
}

} // namespace

void serve(const Request &request, int slotControl)
{
    // A damaged medium is no news; the libraries would otherwise write to stderr.
    av_log_set_level(AV_LOG_FATAL);
    // Such a request gets no Opened answer; the channel just ends.
    if (request.size == 0 || request.size > kMaxMediumBytes
        || (request.mediaType != std::uint32_t(MediaType::WaveAudio)
            && request.mediaType != std::uint32_t(MediaType::AviVideo)))
        leave();
    // Declared before the decoder, as the device is, so both are destroyed after it: the decoder
    // holds a callback into the slots and reads from the device.
    FrameSlots frameSlots(slotControl);
    if (slotControl >= 0)
        ::close(slotControl);
    ChannelDevice device(qint64(request.size));
    FfmpegDecoder decoder(std::make_shared<const std::atomic_bool>(false));
    decoder.setPictureTarget([&frameSlots](int width, int height) { return frameSlots.target(width, height); });
    armDeadline(request.deadlineMs);
    const bool opened = decoder.open(&device, MediaType(request.mediaType));
    armDeadline(0);
    // The Read questions of open() have gone out before this. After a failed open the function
    // returns normally instead of leaving.
    sendOrLeave(describe(decoder, MediumOp::Opened, opened));
    if (!opened)
        return;
    for (;;) {
        MediumCall call;
        int passed = -1;
        if (!receive(kFd, &call, sizeof(call), &passed))
            leave(); // the program closed the channel: the medium is done with
        if (passed >= 0)
            ::close(passed);
        switch (call.op) {
        case MediumOp::SetOutput:
            // Nothing is sent back for this call, so the program must not wait for an answer.
            decoder.setAudioOutput(call.sampleRate, call.channels);
            break;
        case MediumOp::Step: {
            // Packets up to the next picture, or a little sound, in one answer.
            MediumDecoder::Output out;
            // A count of 0 still means one packet, and 100 means 16. At the end of the medium no
            // packet is read, and the answer is a Stepped without sound whose flags say AtEnd.
            const std::int64_t packets = std::clamp<std::int64_t>(call.count, 1, kMaxStepPackets);
            for (std::int64_t packet = 0; packet < packets && !decoder.atEnd(); ++packet) {
                // Armed anew for each packet, so the limit holds for one packet and not for the
                // whole step.
                armDeadline(request.deadlineMs);
                decoder.step(out);
                armDeadline(0);
                if (!out.frames.empty() || out.audio.size() >= kStepSound)
                    break;
            }
            sendOutput(decoder, out, frameSlots);
            break;
        }
        case MediumOp::Rewind: {
            armDeadline(request.deadlineMs);
            const bool rewound = decoder.rewind();
            armDeadline(0);
            sendOrLeave(describe(decoder, MediumOp::Rewound, rewound));
            break;
        }
        case MediumOp::Close: {
            MediumEvent closed = describe(decoder, MediumOp::Closed, true);
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            // Processor time in milliseconds, user and system together: 1.7 s and 0.6 s give 1000
            // + 1300000 / 1000 = 2300. It covers the whole process, including what ran before
            // serve().
            closed.count = std::int64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
                           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
            sendOrLeave(closed);
            return;
        }
        case MediumOp::Crash:
            __builtin_trap();
        case MediumOp::Hang:
            // The loop has to burn processor time, as a sleep would never use up the deadline;
            // volatile keeps the compiler from removing it.
            armDeadline(request.deadlineMs);
            for (volatile bool spinning = true; spinning;) {}
            leave();
        // Also reached by operations that only this side sends, such as Opened or Frame.
        default:
            leave();
        }
    }
}

} // namespace tuxelan::MediumServer
