#include "media/module/playbackengine.h"

#include "media/module/audiooutput.h"
#include "media/module/sandboxeddecoder.h"

#include <QElapsedTimer>
#include <QIODevice>

namespace tuxelan {

namespace {

// Sound decoded ahead of the clock.
constexpr qint64 kAudioAheadUs = 400'000;
// Decoding yields to the worker's event loop this often, so commands are not held up.
constexpr qint64 kSliceMs = 8;
// After the end is heard, the voice stays in the output this long for a play that follows.
constexpr qint64 kTailUs = 150'000;
// The longest a timer is set for; a later picture is waited for in several turns.
constexpr qint64 kLongestWaitMs = 60'000;

} // namespace

PlaybackEngine::PlaybackEngine(MediaEngineEvents &events, AudioOutput &output,
                               std::shared_ptr<const std::atomic_bool> abort)
    : m_events(events), m_output(output), m_abort(std::move(abort))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlaybackEngine::service);
}

PlaybackEngine::~PlaybackEngine()
{
    close(TailPolicy::Cut);
}

void PlaybackEngine::fail()
{
    m_state = State::Failed;
    m_sound.release(TailPolicy::Cut);
    m_frames.clear();
    m_decoder.reset();
    m_events.failed();
}

void PlaybackEngine::open(MediaType type, std::unique_ptr<QIODevice> source)
{
    if (m_state != State::Idle)
        return;
    m_source = std::move(source);
    if (!m_source || (!m_source->isOpen() && !m_source->open(QIODevice::ReadOnly)) || !m_source->isReadable()) {
        fail();
        return;
    }
    m_decoder = std::make_unique<SandboxedDecoder>(m_abort);
    if (!m_decoder->open(m_source.get(), type)) {
        fail();
        return;
    }
    // Called by the output with its mixer locked: only post. The voice goes before the
    // engine does, and takes the call with it.
    if (m_decoder->hasAudio()) {
        m_sound.attach(m_output, [this] { m_notices.post([this] { onVoiceNotice(); }); });
        m_decoder->setAudioOutput(AudioOutput::format().sampleRate, AudioOutput::format().channels);
    }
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
    m_events.opened();
    requestPump();
}

void PlaybackEngine::rewind()
{
    if (!accepting())
        return;
    // Right after the end, the output still plays the last of the sound: let it, so that a
    // loop made of rewind and play joins on. Anywhere else, what it holds is dropped.
    const bool joining = m_state == State::Ended && m_sound.running();
    if (!joining)
        m_sound.stop();
    m_timer.stop();
    m_frames.clear();
    m_sound.dropPending();
    m_clock.hold(0);
    if (!m_decoder->rewind()) {
        // The medium cannot be read again: it stays at its end.
        m_state = State::Ended;
        return;
    }
    m_state = State::Stopped;
    while (m_decoder->hasVideo() && m_frames.empty() && !m_decoder->atEnd())
        decodeStep();
    const QImage first = m_frames.takeFirst();
    if (!first.isNull())
        m_events.frame(first);
    requestPump();
    scheduleService();
}

void PlaybackEngine::play(quint64 serial)
{
    if (!accepting())
        return;
    m_playSerial = serial;
    if (m_state == State::Playing)
        return;
    const qint64 fromUs = m_clock.positionUs();
    if (m_state == State::Ended || (m_decoder->atEnd() && fromUs >= m_decoder->endUs() && m_frames.empty())) {
        m_state = State::Ended;
        m_events.finished(serial);
        return;
    }
    // Enough decoded that the output starts on sound, not on silence.
    while (needsDecoding())
        decodeStep();
    m_state = State::Playing;
    if (m_sound.hasVoice())
        startSound();
    else
        m_clock.runElapsed(fromUs);
    service();
    requestPump();
}

void PlaybackEngine::pause()
{
    if (m_state != State::Playing)
        return;
    const qint64 nowUs = clockUs();
    // The voice keeps what it has queued, and so the clock's reckoning: a resumed play
    // goes on exactly where the sound stopped.
    m_sound.suspend(m_clock);
    m_clock.hold(nowUs);
    m_state = State::Stopped;
    m_timer.stop();
}

void PlaybackEngine::close(TailPolicy tail)
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_timer.stop();
    m_frames.clear();
    m_sound.release(tail);
    // The decoder reads the source: it goes first.
    m_decoder.reset();
    m_source.reset();
}

void PlaybackEngine::startSound()
{
    const bool moreToCome = !m_decoder->atEnd();
    m_sound.start(m_clock, moreToCome, AudioOutput::format().sampleRate * (kAudioAheadUs / 2) / 1'000'000);
}

void PlaybackEngine::onVoiceNotice()
{
    if (!m_sound.hasVoice() || !accepting())
        return;
    m_sound.rearm();
    if (m_state != State::Playing)
        return;
    if (!m_decoder->atEnd() || m_sound.hasPending()) {
        requestPump();
        return;
    }
    // The end is reported once the next request of the output takes the last of the
    // medium: by the time it is heard, a play that follows has its sound queued behind it.
    const VoicePosition voice = m_sound.position();
    if (voice.handed + voice.nextTake >= m_clock.streamFrameAt(m_decoder->endUs(), voice.stalled))
        reachEnd();
}

void PlaybackEngine::reachEnd()
{
    const qint64 endUs = m_decoder->endUs();
    m_state = State::Ended;
    if (m_clock.mode() == PlaybackClock::Mode::Sound && m_sound.running()) {
        // The clock keeps running over the last of the sound, for the pictures still due.
        m_sound.beginTail(m_clock, endUs + kTailUs);
    } else {
        presentAll();
        m_clock.hold(endUs);
    }
    m_events.finished(m_playSerial);
    scheduleService();
}

void PlaybackEngine::requestPump()
{
    if (m_pumpQueued || !accepting())
        return;
    m_pumpQueued = true;
    // Through the engine's own inbox, as every call handed to this thread is.
    m_notices.post([this] { pump(); });
}

bool PlaybackEngine::needsDecoding() const
{
    if (!m_decoder || m_decoder->atEnd() || m_frames.full())
        return false;
    if (m_decoder->hasAudio() && m_decoder->audioEndUs() < clockUs() + kAudioAheadUs)
        return true;
    return m_decoder->hasVideo() && m_frames.wantsMore();
}

void PlaybackEngine::decodeStep()
{
    MediumDecoder::Output out;
    m_decoder->step(out);
    m_sound.take(out.audio);
    for (MediumDecoder::VideoFrame &frame : out.frames)
        m_frames.add(std::move(frame));
}

void PlaybackEngine::pump()
{
    m_pumpQueued = false;
    if (!accepting())
        return;
    QElapsedTimer slice;
    slice.start();
    while (needsDecoding()) {
        if (*m_abort)
            return;
        decodeStep();
        if (slice.elapsed() >= kSliceMs) {
            requestPump();
            break;
        }
    }
    m_sound.transfer(m_state == State::Playing, !m_decoder->atEnd());
    scheduleService();
}

bool PlaybackEngine::presenting() const
{
    return m_state == State::Playing
           || (m_state == State::Ended && m_clock.mode() != PlaybackClock::Mode::Held);
}

void PlaybackEngine::service()
{
    if (!accepting())
        return;
    const qint64 nowUs = clockUs();
    if (presenting())
        presentDue(nowUs);
    if (needsDecoding())
        requestPump();
    if (m_state == State::Playing && m_clock.mode() == PlaybackClock::Mode::Elapsed && m_decoder->atEnd()
        && nowUs >= m_decoder->endUs()) {
        reachEnd();
        return;
    }
    if (m_state != State::Playing && m_sound.inTail() && m_sound.tailRemainingFrames(m_sound.position()) == 0) {
        if (m_state == State::Ended) {
            presentAll();
            m_clock.hold(m_decoder->endUs());
        }
        m_sound.stop();
    }
    scheduleService();
}

void PlaybackEngine::scheduleService()
{
    if (!accepting())
        return;
    const qint64 nowUs = clockUs();
    qint64 dueUs = -1;
    const auto consider = [&dueUs](qint64 us) { dueUs = dueUs < 0 ? us : std::min(dueUs, us); };
    if (presenting() && !m_frames.empty())
        consider(m_frames.nextDueUs());
    if (m_state == State::Playing && m_clock.mode() == PlaybackClock::Mode::Elapsed) {
        // Without an output nothing else asks for more sound: wake up to decode on, and
        // to learn where the medium ends before it does.
        if (!m_decoder->atEnd() && m_decoder->hasAudio())
            consider(m_decoder->audioEndUs() - kAudioAheadUs / 2);
        if (m_decoder->atEnd())
            consider(m_decoder->endUs());
    }
    if (m_state != State::Playing && m_sound.inTail())
        consider(nowUs + m_clock.framesToUs(m_sound.tailRemainingFrames(m_sound.position())));
    if (dueUs < 0) {
        m_timer.stop();
        return;
    }
    // Round up: a frame shown a little late is better than waking up too early twice. A
    // medium may put its next picture any time ahead (or behind): the wait is held
    // between none and kLongestWaitMs, and a longer one is waited for in turns.
    const qint64 delayUs = dueUs > nowUs ? dueUs - nowUs : 0;
    const qint64 delayMs = std::min<qint64>(delayUs / 1000 + (delayUs % 1000 != 0), kLongestWaitMs);
    m_timer.start(int(delayMs));
}

void PlaybackEngine::presentDue(qint64 nowUs)
{
    const QImage shown = m_frames.takeDue(nowUs);
    if (!shown.isNull()) {
        m_events.frame(shown);
        requestPump();
    }
}

void PlaybackEngine::presentAll()
{
    const QImage last = m_frames.takeLast();
    if (!last.isNull())
        m_events.frame(last);
}

qint64 PlaybackEngine::clockUs() const
{
    if (m_clock.mode() == PlaybackClock::Mode::Sound && m_sound.running())
        return m_clock.positionUs(m_sound.position());
    return m_clock.positionUs();
}

} // namespace tuxelan
