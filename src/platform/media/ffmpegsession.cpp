#include "platform/media/ffmpegsession.h"

#include "platform/media/ffmpegaudiofeed.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QThread>

namespace tuxelan {

namespace {

// What the output holds: short, because a play reports its end this much before the end
// is heard (so that a loop joins on), long enough not to underrun on a busy machine.
constexpr int kOutputBufferMs = 100;
// Sound decoded ahead of the clock, and pictures kept ready.
constexpr qint64 kAudioAheadUs = 400'000;
constexpr size_t kMinQueuedFrames = 3;
// A badly interleaved file must not fill the memory with pictures.
constexpr size_t kMaxQueuedFrames = 48;
// Decoding yields to the worker's event loop this often, so commands are not held up.
constexpr qint64 kSliceMs = 8;
// After the end is heard, the output stays open this long for a play that follows.
constexpr qint64 kLingerUs = 150'000;
constexpr int kMaxLingerMs = 600;

} // namespace

FfmpegSession::FfmpegSession(const QAudioDevice &output, std::shared_ptr<FfmpegWorkerFlags> flags)
    : m_outputDevice(output), m_flags(std::move(flags))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The timer moves to the worker with the session.
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, &FfmpegSession::service);
}

FfmpegSession::~FfmpegSession()
{
    m_flags->lingering = false;
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
    delete m_sink;
    delete m_feed;
    // The decoder reads the source: it goes first.
    m_decoder.reset();
    m_source.reset();
}

void FfmpegSession::setSource(std::unique_ptr<QIODevice> source)
{
    m_source = std::move(source);
}

void FfmpegSession::fail()
{
    m_state = State::Failed;
    delete m_sink;
    m_sink = nullptr;
    delete m_feed;
    m_feed = nullptr;
    m_decoder.reset();
    emit failed();
}

void FfmpegSession::open(MediaType type)
{
    if (m_state != State::Idle || m_shuttingDown)
        return;
    if (!m_source || (!m_source->isOpen() && !m_source->open(QIODevice::ReadOnly))
        || !m_source->isReadable()) {
        fail();
        return;
    }
    m_decoder = std::make_unique<FfmpegDecoder>(
        std::shared_ptr<const std::atomic_bool>(m_flags, &m_flags->abort));
    if (!m_decoder->open(m_source.get(), type)) {
        fail();
        return;
    }
    createOutput();
    // A medium whose header reads but of which nothing decodes cannot be played.
    while (!m_decoder->atEnd() && m_frames.empty() && m_decoder->audioEndUs() == 0)
        decodeStep();
    if (m_frames.empty() && m_decoder->audioEndUs() == 0) {
        fail();
        return;
    }
    m_state = State::Stopped;
    m_clock.hold(0);
    requestPump();
}

void FfmpegSession::createOutput()
{
    if (!m_decoder->hasAudio() || m_outputDevice.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(m_decoder->sampleRate());
    format.setChannelCount(m_decoder->channelCount());
    format.setSampleFormat(QAudioFormat::Int16);
    if (!m_outputDevice.isFormatSupported(format))
        return;
    m_sink = new QAudioSink(m_outputDevice, format, this);
    if (m_sink->isNull()) {
        delete m_sink;
        m_sink = nullptr;
        return;
    }
    m_sink->setBufferSize(qsizetype(format.bytesForDuration(kOutputBufferMs * 1000)));
    m_bytesPerFrame = m_decoder->bytesPerFrame();
    m_feed = new FfmpegAudioFeed(m_decoder->bytesPerFrame(), this);
    m_feed->setRequestHandler([this] { onSinkRequest(); });
    // Queued: the sink's state may change inside its own calls, which must not be re-entered.
    connect(m_sink, &QAudioSink::stateChanged, this, &FfmpegSession::onSinkStateChanged,
            Qt::QueuedConnection);
}

void FfmpegSession::rewind()
{
    if (m_state == State::Idle || m_state == State::Failed || m_shuttingDown)
        return;
    // Right after the end, the output still plays the last of the sound: let it, so that a
    // loop made of rewind and play joins on. Anywhere else, what it holds is dropped.
    const bool joining = m_state == State::Ended && m_sinkState == SinkState::Running;
    if (!joining)
        stopSound();
    m_timer.stop();
    m_frames.clear();
    m_pendingAudio.clear();
    m_clock.hold(0);
    if (!m_decoder->rewind()) {
        // The medium cannot be read again: it stays at its end.
        m_state = State::Ended;
        return;
    }
    m_state = State::Stopped;
    while (m_decoder->hasVideo() && m_frames.empty() && !m_decoder->atEnd())
        decodeStep();
    if (!m_frames.empty()) {
        emit frameReady(m_frames.front().image);
        m_frames.pop_front();
    }
    requestPump();
    scheduleService();
}

void FfmpegSession::play(quint64 serial)
{
    if (m_state == State::Idle || m_state == State::Failed || m_shuttingDown)
        return;
    m_playSerial = serial;
    if (m_state == State::Playing)
        return;
    const qint64 fromUs = m_clock.positionUs();
    if (m_state == State::Ended
        || (m_decoder->atEnd() && fromUs >= m_decoder->endUs() && m_frames.empty())) {
        m_state = State::Ended;
        emit finished(serial);
        return;
    }
    // Enough decoded that the output starts on sound, not on silence.
    while (needsDecoding())
        decodeStep();
    m_state = State::Playing;
    if (m_sink)
        startSound();
    if (!m_sink)
        m_clock.runElapsed(fromUs);
    service();
    requestPump();
}

void FfmpegSession::pause()
{
    if (m_state != State::Playing || m_shuttingDown)
        return;
    const qint64 nowUs = clockUs();
    if (m_sinkState == SinkState::Running) {
        // Suspending keeps what the output holds, and so the clock's reckoning: a resumed
        // play goes on exactly where it was.
        m_sink->suspend();
        m_sinkState = SinkState::Suspended;
        m_suspendedClock = m_clock;
    }
    m_clock.hold(nowUs);
    m_state = State::Stopped;
    m_timer.stop();
}

void FfmpegSession::startSound()
{
    const qint64 fromUs = m_clock.positionUs();
    if (m_sinkState == SinkState::Suspended) {
        m_clock = m_suspendedClock;
        m_sink->resume();
        m_sinkState = SinkState::Running;
        transferAudio();
        return;
    }
    if (m_sinkState == SinkState::Off) {
        m_feed->clear();
        m_feed->resetCounters();
    }
    // The new sound starts after whatever the output still has to play.
    m_clock.runSound(fromUs, m_feed->handedFrames() + m_feed->queuedFrames(), m_feed->stallFrames(),
                     m_decoder->sampleRate());
    m_lingerUntilFrame = -1;
    m_flags->lingering = false;
    m_feed->append(m_pendingAudio);
    m_pendingAudio.clear();
    m_feed->setMoreToCome(!m_decoder->atEnd());
    if (m_sinkState == SinkState::Running)
        return;
    m_sink->start(m_feed);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        // No sound server, no card: play silently, in real time.
        dropOutput();
        return;
    }
    m_sinkState = SinkState::Running;
}

void FfmpegSession::stopSound()
{
    if (m_sinkState != SinkState::Off) {
        m_sink->stop();
        m_sinkState = SinkState::Off;
    }
    if (m_feed)
        m_feed->clear();
    m_lingerUntilFrame = -1;
    m_flags->lingering = false;
}

void FfmpegSession::dropOutput()
{
    const qint64 nowUs = clockUs();
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink->deleteLater();
    m_sink = nullptr;
    m_sinkState = SinkState::Off;
    m_feed->deleteLater();
    m_feed = nullptr;
    m_pendingAudio.clear();
    m_lingerUntilFrame = -1;
    m_flags->lingering = false;
    // Go on from where the sound was, by wall time.
    if (m_state == State::Playing)
        m_clock.runElapsed(nowUs);
    else
        m_clock.hold(m_state == State::Ended ? m_decoder->endUs() : nowUs);
    scheduleService();
}

void FfmpegSession::onSinkStateChanged()
{
    if (!m_sink || m_sinkState == SinkState::Off || m_shuttingDown)
        return;
    // The server went away or the card failed: go on without sound.
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
        dropOutput();
}

void FfmpegSession::onSinkRequest()
{
    // Inside the sink's pull: look, note, post; never call the sink back from here.
    if (m_state != State::Playing || m_shuttingDown)
        return;
    if (!m_decoder->atEnd() || !m_pendingAudio.isEmpty()) {
        if (m_clock.framesToUs(m_feed->queuedFrames()) < kAudioAheadUs / 2)
            requestPump();
        return;
    }
    // The end is reported once the next request of the output takes the last of the
    // medium: by the time it is heard, a play that follows has its sound queued behind it.
    const qint64 endFrame = m_clock.streamFrameAt(m_decoder->endUs(), m_feed->stallFrames());
    if (m_feed->handedFrames() + m_feed->lastRequestFrames() >= endFrame)
        reachEnd();
}

void FfmpegSession::reachEnd()
{
    const qint64 endUs = m_decoder->endUs();
    m_state = State::Ended;
    if (m_clock.mode() == FfmpegClock::Mode::Sound && m_sinkState == SinkState::Running) {
        m_lingerUntilFrame = m_clock.streamFrameAt(endUs + kLingerUs, m_feed->stallFrames());
        m_flags->lingering = true;
        m_feed->setMoreToCome(false);
        // The clock keeps running over the last of the sound, for the pictures still due.
    } else {
        presentAll();
        m_clock.hold(endUs);
    }
    emit finished(m_playSerial);
    scheduleService();
}

void FfmpegSession::requestPump()
{
    if (m_pumpQueued || m_shuttingDown)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(this, &FfmpegSession::pump, Qt::QueuedConnection);
}

bool FfmpegSession::needsDecoding() const
{
    if (!m_decoder || m_decoder->atEnd() || m_frames.size() >= kMaxQueuedFrames)
        return false;
    if (m_decoder->hasAudio() && m_decoder->audioEndUs() < clockUs() + kAudioAheadUs)
        return true;
    return m_decoder->hasVideo() && m_frames.size() < kMinQueuedFrames;
}

void FfmpegSession::decodeStep()
{
    FfmpegDecoder::Output out;
    m_decoder->step(out);
    // Without an output, sound is decoded only to learn where the medium really ends.
    if (m_sink && !out.audio.isEmpty())
        m_pendingAudio.append(out.audio);
    for (FfmpegDecoder::VideoFrame &frame : out.frames)
        m_frames.push_back(std::move(frame));
}

void FfmpegSession::pump()
{
    m_pumpQueued = false;
    if (m_shuttingDown || !m_decoder)
        return;
    QElapsedTimer slice;
    slice.start();
    while (needsDecoding()) {
        if (m_flags->abort)
            return;
        decodeStep();
        if (slice.elapsed() >= kSliceMs) {
            requestPump();
            break;
        }
    }
    transferAudio();
    scheduleService();
}

void FfmpegSession::transferAudio()
{
    if (!m_feed)
        return;
    if (m_state == State::Playing && m_sinkState == SinkState::Running && !m_pendingAudio.isEmpty()) {
        m_feed->append(m_pendingAudio);
        m_pendingAudio.clear();
    }
    m_feed->setMoreToCome(m_state == State::Playing && !m_decoder->atEnd());
}

bool FfmpegSession::presenting() const
{
    return m_state == State::Playing || (m_state == State::Ended && m_clock.mode() != FfmpegClock::Mode::Held);
}

void FfmpegSession::service()
{
    if (m_shuttingDown || !m_decoder)
        return;
    const qint64 nowUs = clockUs();
    if (presenting())
        presentDue(nowUs);
    if (needsDecoding())
        requestPump();
    if (m_state == State::Playing && m_clock.mode() == FfmpegClock::Mode::Elapsed && m_decoder->atEnd()
        && nowUs >= m_decoder->endUs()) {
        reachEnd();
        return;
    }
    if (m_sinkState == SinkState::Running && m_state != State::Playing && m_lingerUntilFrame >= 0
        && heardFrames() >= m_lingerUntilFrame) {
        if (m_state == State::Ended) {
            presentAll();
            m_clock.hold(m_decoder->endUs());
        }
        stopSound();
    }
    scheduleService();
}

void FfmpegSession::scheduleService()
{
    if (m_shuttingDown || !m_decoder)
        return;
    const qint64 nowUs = clockUs();
    qint64 dueUs = -1;
    const auto consider = [&dueUs](qint64 us) { dueUs = dueUs < 0 ? us : std::min(dueUs, us); };
    if (presenting() && !m_frames.empty())
        consider(m_frames.front().timeUs);
    if (m_state == State::Playing && m_clock.mode() == FfmpegClock::Mode::Elapsed) {
        // Without an output nothing else asks for more sound: wake up to decode on, and
        // to learn where the medium ends before it does.
        if (!m_decoder->atEnd() && m_decoder->hasAudio())
            consider(m_decoder->audioEndUs() - kAudioAheadUs / 2);
        if (m_decoder->atEnd())
            consider(m_decoder->endUs());
    }
    if (m_sinkState == SinkState::Running && m_state != State::Playing && m_lingerUntilFrame >= 0)
        consider(nowUs + m_clock.framesToUs(std::max<qint64>(m_lingerUntilFrame - heardFrames(), 0)));
    if (dueUs < 0) {
        m_timer.stop();
        return;
    }
    // Round up: a frame shown a little late is better than waking up too early twice.
    const qint64 delayUs = std::max<qint64>(dueUs - nowUs, 0);
    m_timer.start(int((delayUs + 999) / 1000));
}

void FfmpegSession::presentDue(qint64 nowUs)
{
    // Pictures the clock has passed are skipped: only the latest due one is shown.
    QImage shown;
    while (!m_frames.empty() && m_frames.front().timeUs <= nowUs) {
        shown = std::move(m_frames.front().image);
        m_frames.pop_front();
    }
    if (!shown.isNull()) {
        emit frameReady(shown);
        requestPump();
    }
}

void FfmpegSession::presentAll()
{
    if (m_frames.empty())
        return;
    emit frameReady(m_frames.back().image);
    m_frames.clear();
}

qint64 FfmpegSession::heardFrames() const
{
    if (!m_sink || !m_feed)
        return 0;
    // What the output has taken, less what it still holds.
    const qint64 bytesHeld = std::max<qint64>(m_sink->bufferSize() - m_sink->bytesFree(), 0);
    const qint64 held = bytesHeld / m_bytesPerFrame;
    return std::max<qint64>(m_feed->deliveredFrames() - held, 0);
}

qint64 FfmpegSession::clockUs() const
{
    if (m_clock.mode() == FfmpegClock::Mode::Sound && m_sinkState == SinkState::Running)
        return m_clock.positionUs(heardFrames(), m_feed->stallFrames());
    return m_clock.mode() == FfmpegClock::Mode::Sound ? m_clock.positionUs(0, 0) : m_clock.positionUs();
}

void FfmpegSession::shutdown()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_timer.stop();
    m_frames.clear();
    m_pendingAudio.clear();
    const bool tail = m_sinkState == SinkState::Running && m_state != State::Playing && m_lingerUntilFrame >= 0
                      && !m_flags->abort;
    const qint64 tailUs = tail ? m_clock.framesToUs(std::max<qint64>(m_lingerUntilFrame - heardFrames(), 0)) : 0;
    m_decoder.reset();
    m_source.reset();
    if (tail && tailUs > 0) {
        m_flags->lingering = true;
        QTimer::singleShot(std::min<int>(int(tailUs / 1000) + 1, kMaxLingerMs), this,
                           &FfmpegSession::finishShutdown);
        return;
    }
    finishShutdown();
}

void FfmpegSession::finishShutdown()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sinkState = SinkState::Off;
    }
    // Deleted when the thread's loop ends, on this thread, after any event still queued.
    QThread *worker = thread();
    deleteLater();
    worker->quit();
}

} // namespace tuxelan
