#include "media/module/sandboxeddecoder.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMediumDecoder, "tuxelan.decoder.media", QtWarningMsg)

namespace tuxelan {

namespace {

using namespace DecoderChannel;

// The packets one step asks the process for: it answers at the first picture, or with
// a little sound, so that a round trip brings what several steps of the medium give.
constexpr std::int64_t kPacketsPerStep = 8;
// How often a wait for the process looks whether the player is going away.
constexpr int kAbortPollMs = 50;
// More sound than one step of any medium gives (a few seconds of it).
constexpr std::int64_t kMaxSoundPerStep = std::int64_t(16) << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// The program's side of the frame slots: the control page, and each slot's memory file
// mapped read-only once it came.
struct FrameSlotMappings {
    FrameSlotControl *control = nullptr;
    struct Slot {
        const uchar *pixels = nullptr;
        std::size_t size = 0;
    } entries[kFrameSlots];

    ~FrameSlotMappings()
    {
        if (control)
            ::munmap(control, kFrameSlotControlSize);
        for (const Slot &slot : entries)
            if (slot.pixels)
                ::munmap(const_cast<uchar *>(slot.pixels), slot.size);
    }
};

namespace {

// A picture in a frame slot: the slot is free again once the picture is let go.
struct SlotHold {
    std::shared_ptr<FrameSlotMappings> mappings;
    int slot;
};

void releaseSlot(void *info)
{
    auto *hold = static_cast<SlotHold *>(info);
    hold->mappings->control->busy[hold->slot].store(0, std::memory_order_release);
    delete hold;
}

// The control page of a medium's frame slots: shared with its process, which may write
// it but not change its size.
std::shared_ptr<FrameSlotMappings> makeSlots(int *controlFd)
{
    *controlFd = fixedSizeMemoryFile("frame-slots", kFrameSlotControlSize);
    if (*controlFd < 0)
        return nullptr;
    void *page = ::mmap(nullptr, kFrameSlotControlSize, PROT_READ | PROT_WRITE, MAP_SHARED, *controlFd, 0);
    if (page == MAP_FAILED) {
        ::close(*controlFd);
        *controlFd = -1;
        return nullptr;
    }
    auto mappings = std::make_shared<FrameSlotMappings>();
    mappings->control = static_cast<FrameSlotControl *>(page);
    return mappings;
}

} // namespace

SandboxedDecoder::SandboxedDecoder(std::shared_ptr<const std::atomic_bool> abort) : m_abort(std::move(abort)) {}

SandboxedDecoder::~SandboxedDecoder()
{
    // A process that answers the close as it should waits for the next medium, unless
    // it has used much of the processor time it may use in all: one that decoded clips
    // for hours is ended rather than cut off by its cap in the middle of one.
    MediumCall close;
    close.op = MediumOp::Close;
    MediumEvent closed;
    // (It answers at once; the player going away is no reason to end it.)
    if (m_session.isOpen() && !m_lost && call(close) && await(MediumOp::Closed, nullptr, &closed, false)
        && closed.count < DecoderProcess::reuseBudgetMs())
        m_session.release();
}

bool SandboxedDecoder::open(QIODevice *device, MediaType type)
{
    m_device = device;
    if (!device || device->size() <= 0)
        return false;
    m_session = DecoderProcess::startSession();
    if (!m_session.isOpen())
        return false;
    m_deadlineMs = DecoderProcess::deadlineMs();
    Request request;
    request.kind = Kind::Medium;
    request.deadlineMs = std::uint32_t(m_deadlineMs);
    request.size = std::uint64_t(device->size());
    request.mediaType = std::uint32_t(type);
    int control = -1;
    m_slots = makeSlots(&control);
    MediumEvent opened;
    const bool sent = send(m_session.channel(), &request, sizeof(request), control);
    if (control >= 0)
        ::close(control);
    if (!sent) {
        lose("it took no request");
        return false;
    }
    if (!await(MediumOp::Opened, nullptr, &opened))
        return false;
    if (!(opened.flags & MediumFlag::Ok)) {
        m_session.release(); // a medium that does not open: the process waits for the next one
        m_atEnd = true;
        return false;
    }
    if (type == MediaType::AviVideo && DecoderProcess::testFault() == DecoderProcess::TestFault::ClipCrash)
        injectFault(MediumOp::Crash);
    else if (type == MediaType::AviVideo && DecoderProcess::testFault() == DecoderProcess::TestFault::ClipHang)
        injectFault(MediumOp::Hang);
    return true;
}

void SandboxedDecoder::setAudioOutput(int sampleRate, int channels)
{
    if (!m_hasAudio || sampleRate <= 0 || channels < 1 || channels > 2 || m_lost)
        return;
    MediumCall setOutput;
    setOutput.op = MediumOp::SetOutput;
    setOutput.sampleRate = sampleRate;
    setOutput.channels = channels;
    if (call(setOutput)) {
        m_sampleRate = sampleRate;
        m_channels = channels;
    }
}

bool SandboxedDecoder::rewind()
{
    if (m_lost || !m_session.isOpen())
        return false;
    MediumCall rewind;
    rewind.op = MediumOp::Rewind;
    MediumEvent rewound;
    if (!call(rewind) || !await(MediumOp::Rewound, nullptr, &rewound))
        return false;
    return (rewound.flags & MediumFlag::Ok) != 0;
}

void SandboxedDecoder::step(Output &out)
{
    if (m_atEnd || !m_session.isOpen())
        return;
    MediumCall step;
    step.op = MediumOp::Step;
    step.count = kPacketsPerStep;
    MediumEvent stepped;
    if (call(step))
        await(MediumOp::Stepped, &out, &stepped);
}

void SandboxedDecoder::injectFault(MediumOp fault)
{
    MediumCall call;
    call.op = fault;
    this->call(call);
}

bool SandboxedDecoder::call(const MediumCall &call)
{
    if (send(m_session.channel(), &call, sizeof(call)))
        return true;
    lose("it took no call");
    return false;
}

bool SandboxedDecoder::await(MediumOp wanted, Output *out, MediumEvent *event, bool heedAbort)
{
    const int channel = m_session.channel();
    QDeadlineTimer deadline(m_deadlineMs);
    for (;;) {
        // The process's own time is bounded by its deadline; the time spent reading the
        // medium for it is not: each read starts the wait again.
        pollfd readable{channel, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(qMin<qint64>(deadline.remainingTime(), kAbortPollMs)));
        if (heedAbort && m_abort && m_abort->load()) {
            lose("the player went away");
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            lose("its channel failed");
            return false;
        }
        if (ready <= 0) {
            if (deadline.hasExpired()) {
                lose("no answer in time");
                return false;
            }
            continue;
        }
        int passed = -1;
        m_event.resize(sizeof(MediumEvent) + std::size_t(kMaxInlineSound));
        const std::ptrdiff_t got = receiveSome(channel, m_event.data(), sizeof(MediumEvent), m_event.size(), &passed);
        if (got < 0) {
            lose("its channel closed");
            return false;
        }
        const Descriptor file(passed);
        std::memcpy(event, m_event.data(), sizeof(*event));
        const std::size_t following = std::size_t(got) - sizeof(MediumEvent);
        if (following > 0
            && (event->op != MediumOp::Stepped || passed >= 0 || std::int64_t(following) != event->count)) {
            lose("bytes it may not send");
            return false;
        }
        if (event->op == MediumOp::Read) {
            if (passed >= 0 || !serveRead(*event)) {
                lose("a read it may not ask for");
                return false;
            }
            deadline = QDeadlineTimer(m_deadlineMs);
            continue;
        }
        if (event->op == MediumOp::Frame) {
            if (!out) {
                lose("a picture it was not asked for");
                return false;
            }
            QImage picture = takeFrame(*event, passed);
            if (picture.isNull()) {
                lose("a picture that does not hold");
                return false;
            }
            out->frames.push_back({std::max<qint64>(event->offset, 0), std::move(picture)});
            continue;
        }
        if (event->op != wanted || !take(*event)) {
            lose("an answer out of turn");
            return false;
        }
        if (wanted != MediumOp::Stepped || event->count == 0) {
            if (passed >= 0) {
                lose("a file it was not asked for");
                return false;
            }
            return true;
        }
        const QByteArray sound = following > 0 ? QByteArray(m_event.data() + sizeof(MediumEvent), qsizetype(following))
                                               : bytesFromMemoryFile(passed, std::size_t(event->count));
        if (out && !sound.isEmpty()) {
            out->audio.append(sound);
            return true;
        }
        lose("sound that does not hold");
        return false;
    }
}

// A picture the process sent: in a frame slot (mapped here when its memory file comes
// with it), or in a sealed memory file of its own. Null when it does not hold.
QImage SandboxedDecoder::takeFrame(const MediumEvent &event, int passedFd)
{
    const Reply &reply = event.picture;
    if (event.slot < 0) {
        QImage picture = passedFd >= 0 ? pictureFromMemoryFile(passedFd, reply, kMaxSide) : QImage();
        return picture.format() == QImage::Format_RGB32 ? picture : QImage();
    }
    // A clip's picture is 32-bit RGB, its lines unpadded.
    if (!m_slots || event.slot >= kFrameSlots || reply.format != int(QImage::Format_RGB32) || reply.width <= 0
        || reply.height <= 0 || reply.width > kMaxSide || reply.height > kMaxSide
        || reply.bytesPerLine != reply.width * 4 || reply.colorCount != 0)
        return {};
    FrameSlotMappings::Slot &slot = m_slots->entries[event.slot];
    if (passedFd >= 0) {
        // A new slot: once, and it keeps its size, so that it can be read as long as it is mapped.
        struct stat info {};
        if (slot.pixels || (::fcntl(passedFd, F_GET_SEALS) & kFrameSlotSeals) != kFrameSlotSeals
            || ::fstat(passedFd, &info) != 0 || info.st_size <= 0
            || std::uint64_t(info.st_size) > std::uint64_t(kMaxSide) * kMaxSide * 4)
            return {};
        void *pixels = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_SHARED, passedFd, 0);
        if (pixels == MAP_FAILED)
            return {};
        slot.pixels = static_cast<const uchar *>(pixels);
        slot.size = std::size_t(info.st_size);
    }
    if (!slot.pixels || std::size_t(reply.bytesPerLine) * std::size_t(reply.height) > slot.size)
        return {};
    auto *hold = new SlotHold{m_slots, event.slot};
    QImage picture(slot.pixels, reply.width, reply.height, reply.bytesPerLine, QImage::Format_RGB32, releaseSlot, hold);
    if (picture.isNull()) // Qt leaves the clean-up to the caller then
        releaseSlot(hold);
    return picture;
}

bool SandboxedDecoder::serveRead(const MediumEvent &event)
{
    if (event.offset < 0 || event.count <= 0 || event.count > kMaxMediumRead || !m_device)
        return false;
    m_message.resize(sizeof(MediumCall) + std::size_t(kMaxMediumRead));
    MediumCall data;
    data.op = MediumOp::Data;
    char *bytes = m_message.data() + sizeof(MediumCall);
    qint64 got = -1;
    if (!(m_abort && m_abort->load()) && m_device->seek(event.offset))
        got = m_device->read(bytes, event.count);
    data.count = got < 0 ? -1 : got;
    std::memcpy(m_message.data(), &data, sizeof(data));
    return sendWithPayload(m_session.channel(), m_message.data(), sizeof(MediumCall), bytes,
                           std::size_t(std::max<std::int64_t>(data.count, 0)));
}

// What the process says of the medium, checked against what a medium can be.
bool SandboxedDecoder::take(const MediumEvent &event)
{
    const bool hasAudio = event.flags & MediumFlag::HasAudio;
    if (event.audioEndUs < 0 || event.videoEndUs < 0 || event.count < 0 || event.count > kMaxSoundPerStep)
        return false;
    if (hasAudio
        && (event.channels < 1 || event.channels > 2 || event.sampleRate <= 0
            || event.count % (event.channels * 2) != 0))
        return false;
    if (!hasAudio && event.count != 0)
        return false;
    if (event.op == MediumOp::Opened) {
        m_hasAudio = hasAudio;
        m_hasVideo = event.flags & MediumFlag::HasVideo;
        m_declaresNothing = event.flags & MediumFlag::DeclaresNothing;
    } else if (hasAudio != m_hasAudio || bool(event.flags & MediumFlag::HasVideo) != m_hasVideo) {
        return false; // the medium's streams do not change
    }
    if (hasAudio) {
        m_sampleRate = event.sampleRate;
        m_channels = event.channels;
    }
    m_audioEndUs = event.audioEndUs;
    m_videoEndUs = event.videoEndUs;
    m_atEnd = event.flags & MediumFlag::AtEnd;
    return true;
}

void SandboxedDecoder::lose(const char *why)
{
    m_lost = true;
    m_atEnd = true;
    const QString ended = m_session.end();
    qCDebug(lcMediumDecoder, "the decoding process of a medium was ended (%s; %s)", why, qPrintable(ended));
}

} // namespace tuxelan
