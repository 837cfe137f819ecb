#include "media/module/sandboxeddecoder.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMediumDecoder, "tuxelan.decoder.media", QtWarningMsg)

namespace tuxelan {

namespace {

using namespace DecoderChannel;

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

SandboxedDecoder::SandboxedDecoder(std::shared_ptr<const std::atomic_bool> abort) : m_abort(std::move(abort)) {}

SandboxedDecoder::~SandboxedDecoder() = default;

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
    MediumEvent opened;
    if (!send(m_session.channel(), &request, sizeof(request))) {
        lose("it took no request");
        return false;
    }
    if (!await(MediumOp::Opened, nullptr, &opened))
        return false;
    if (!(opened.flags & MediumFlag::Ok)) {
        m_session.end(); // a medium that does not open: nothing more to ask
        m_atEnd = true;
        return false;
    }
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

bool SandboxedDecoder::await(MediumOp wanted, Output *out, MediumEvent *event)
{
    const int channel = m_session.channel();
    QDeadlineTimer deadline(m_deadlineMs);
    for (;;) {
        // The process's own time is bounded by its deadline; the time spent reading the
        // medium for it is not: each read starts the wait again.
        pollfd readable{channel, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(qMin<qint64>(deadline.remainingTime(), kAbortPollMs)));
        if (m_abort && m_abort->load()) {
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
        if (!receive(channel, event, sizeof(*event), &passed)) {
            lose("its channel closed");
            return false;
        }
        const Descriptor file(passed);
        if (event->op == MediumOp::Read) {
            if (passed >= 0 || !serveRead(*event)) {
                lose("a read it may not ask for");
                return false;
            }
            deadline = QDeadlineTimer(m_deadlineMs);
            continue;
        }
        if (event->op == MediumOp::Frame) {
            if (!out || passed < 0) {
                lose("a picture it was not asked for");
                return false;
            }
            QImage picture = pictureFromMemoryFile(passed, event->picture, kMaxSide);
            if (picture.isNull() || picture.format() != QImage::Format_RGB32) {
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
        const QByteArray sound = bytesFromMemoryFile(passed, std::size_t(event->count));
        if (out && !sound.isEmpty()) {
            out->audio.append(sound);
            return true;
        }
        lose("sound that does not hold");
        return false;
    }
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
