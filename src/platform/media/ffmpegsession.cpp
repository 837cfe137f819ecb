#include "platform/media/ffmpegsession.h"

#include "platform/media/ffmpegmixer.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QThread>

namespace tuxelan {

namespace {

// Sound decoded ahead of the clock, and pictures kept ready.
constexpr qint64 kAudioAheadUs = 400'000;
constexpr size_t kMinQueuedFrames = 3;
// A badly interleaved file must not fill the memory with pictures.
constexpr size_t kMaxQueuedFrames = 48;
// Decoding yields to the worker's event loop this often, so commands are not held up.
constexpr qint64 kSliceMs = 8;
// After the end is heard, the voice stays in the output this long for a play that follows.
constexpr qint64 kLingerUs = 150'000;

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
    if (m_voice) {
        m_voice->setRunning(false);
        m_voice.reset();
    }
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
    m_voice.reset();
    m_voiceState = VoiceState::Off;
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
    // A medium whose header reads but of which nothing decodes cannot be played, unless
    // the header says there is nothing: that one plays nothing and ends at once.
    while (!m_decoder->atEnd() && m_frames.empty() && m_decoder->audioEndUs() == 0)
        decodeStep();
    if (m_frames.empty() && m_decoder->audioEndUs() == 0 && !m_decoder->declaresNothing()) {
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
    // Called by the mixer with itself locked: only post. The voice goes before the session
    // does, and takes the call with it.
    m_voice = FfmpegVoice::create(m_outputDevice, [this] {
        QMetaObject::invokeMethod(this, &FfmpegSession::onVoiceNotice, Qt::QueuedConnection);
    });
    if (m_voice)
        m_decoder->setAudioOutput(m_voice->sampleRate(), m_voice->channels());
}

void FfmpegSession::rewind()
{
    if (m_state == State::Idle || m_state == State::Failed || m_shuttingDown)
        return;
    // Right after the end, the output still plays the last of the sound: let it, so that a
    // loop made of rewind and play joins on. Anywhere else, what it holds is dropped.
    const bool joining = m_state == State::Ended && m_voiceState == VoiceState::Running;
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
    if (m_voice)
        startSound();
    else
        m_clock.runElapsed(fromUs);
    service();
    requestPump();
}

void FfmpegSession::pause()
{
    if (m_state != State::Playing || m_shuttingDown)
        return;
    const qint64 nowUs = clockUs();
    if (m_voiceState == VoiceState::Running) {
        // The voice keeps what it has queued, and so the clock's reckoning: a resumed play
        // goes on exactly where the sound stopped.
        m_voice->setRunning(false);
        m_voiceState = VoiceState::Suspended;
        m_suspendedClock = m_clock;
    }
    m_clock.hold(nowUs);
    m_state = State::Stopped;
    m_timer.stop();
}

void FfmpegSession::startSound()
{
    const qint64 fromUs = m_clock.positionUs();
    m_voice->setLowWater(m_voice->sampleRate() * (kAudioAheadUs / 2) / 1'000'000);
    if (m_voiceState == VoiceState::Suspended) {
        m_clock = m_suspendedClock;
        m_voice->setRunning(true);
        m_voiceState = VoiceState::Running;
        transferAudio();
        return;
    }
    if (m_voiceState == VoiceState::Off)
        m_voice->clear();
    // The new sound starts after whatever the voice still has to play.
    m_clock.runSound(fromUs, m_voice->handedFrames() + m_voice->queuedFrames(), m_voice->stallFrames(),
                     m_voice->sampleRate());
    m_lingerUntilFrame = -1;
    m_voice->append(m_pendingAudio);
    m_pendingAudio.clear();
    m_voice->setMoreToCome(!m_decoder->atEnd());
    m_voice->rearm();
    if (m_voiceState == VoiceState::Running)
        return;
    m_voice->setRunning(true);
    m_voiceState = VoiceState::Running;
}

void FfmpegSession::stopSound()
{
    if (m_voice) {
        m_voice->setRunning(false);
        m_voice->clear();
    }
    m_voiceState = VoiceState::Off;
    m_lingerUntilFrame = -1;
}

void FfmpegSession::dropOutput()
{
    const qint64 nowUs = clockUs();
    m_voice.reset();
    m_voiceState = VoiceState::Off;
    m_pendingAudio.clear();
    m_lingerUntilFrame = -1;
    // Go on from where the sound was, by wall time.
    if (m_state == State::Playing)
        m_clock.runElapsed(nowUs);
    else
        m_clock.hold(m_state == State::Ended ? m_decoder->endUs() : nowUs);
    scheduleService();
}

void FfmpegSession::onVoiceNotice()
{
    if (!m_voice || m_shuttingDown)
        return;
    if (m_voice->outputFailed()) {
        // No sound server, no card, or it went away: go on silently, in real time.
        dropOutput();
        return;
    }
    m_voice->rearm();
    if (m_state != State::Playing)
        return;
    if (!m_decoder->atEnd() || !m_pendingAudio.isEmpty()) {
        requestPump();
        return;
    }
    // The end is reported once the next request of the output takes the last of the
    // medium: by the time it is heard, a play that follows has its sound queued behind it.
    const qint64 endFrame = m_clock.streamFrameAt(m_decoder->endUs(), m_voice->stallFrames());
    if (m_voice->handedFrames() + m_voice->lastRequestFrames() >= endFrame)
        reachEnd();
}

void FfmpegSession::reachEnd()
{
    const qint64 endUs = m_decoder->endUs();
    m_state = State::Ended;
    if (m_clock.mode() == FfmpegClock::Mode::Sound && m_voiceState == VoiceState::Running) {
        m_lingerUntilFrame = m_clock.streamFrameAt(endUs + kLingerUs, m_voice->stallFrames());
        m_voice->setMoreToCome(false);
        m_voice->setLowWater(-1);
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
    if (m_voice && !out.audio.isEmpty())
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
    if (!m_voice)
        return;
    if (m_state == State::Playing && m_voiceState == VoiceState::Running && !m_pendingAudio.isEmpty()) {
        m_voice->append(m_pendingAudio);
        m_pendingAudio.clear();
    }
    m_voice->setMoreToCome(m_state == State::Playing && !m_decoder->atEnd());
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
    if (m_voiceState == VoiceState::Running && m_state != State::Playing && m_lingerUntilFrame >= 0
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
    if (m_voiceState == VoiceState::Running && m_state != State::Playing && m_lingerUntilFrame >= 0)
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
    return m_voice ? m_voice->heardFrames() : 0;
}

qint64 FfmpegSession::clockUs() const
{
    if (m_clock.mode() == FfmpegClock::Mode::Sound && m_voiceState == VoiceState::Running)
        return m_clock.positionUs(heardFrames(), m_voice->stallFrames());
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
    if (m_voice) {
        // The end of a sound that has just been reached plays out in the output; anything
        // else stops here.
        const bool tail = m_voiceState == VoiceState::Running && m_state != State::Playing
                          && m_lingerUntilFrame >= 0 && !m_flags->abort;
        if (!tail) {
            m_voice->setRunning(false);
            m_voice->clear();
        }
        m_voice.reset();
        m_voiceState = VoiceState::Off;
    }
    m_decoder.reset();
    m_source.reset();
    // Deleted when the thread's loop ends, on this thread, after any event still queued.
    QThread *worker = thread();
    deleteLater();
    worker->quit();
}

} // namespace tuxelan
