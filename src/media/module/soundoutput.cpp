#include "media/module/soundoutput.h"

#include "media/module/soundmixer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace tuxelan {

namespace {

// How often the output's thread turns while a voice runs.
constexpr auto kTurn = std::chrono::milliseconds(8);
// How often it looks at a connection being made while nothing plays.
constexpr auto kIdleLook = std::chrono::milliseconds(100);
// While something plays and the server is away, a new connection is asked for this often.
constexpr qint64 kRetryPlayingMs = 500;
// While nothing plays, after each attempt that fails, the next waits twice as long.
constexpr qint64 kRetryFirstMs = 1000;
constexpr qint64 kRetryMaxMs = 16000;
// With nothing running this long, the server's stream is closed; the next sound opens one.
constexpr qint64 kIdleCloseMs = 2000;
// A stream that failed on a good connection is opened again after this.
constexpr qint64 kStreamRetryMs = 500;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SoundOutput::SoundOutput()
    : AudioOutput(std::make_shared<SoundMixer>()), m_null(sharedMixer()), m_server(sharedMixer()),
      m_lastAttemptMs(nowMs()), m_backoffMs(kRetryFirstMs)
{
    m_thread = std::thread([this] { run(); });
}

SoundOutput::~SoundOutput()
{
    {
        std::lock_guard lock(m_quitMutex);
        m_quit = true;
    }
    m_quitCondition.notify_all();
    mixer().wake();
    m_thread.join();
    switchTo(Playing::Nothing);
}

SoundOutput::Status SoundOutput::waitUntilSettled(int waitMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    while (status() == Status::Connecting && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return status();
}

void SoundOutput::switchTo(Playing to)
{
    if (to == m_playing)
        return;
    if (m_playing == Playing::Server)
        m_server.end();
    if (m_playing == Playing::Null)
        m_null.end();
    m_playing = to;
    if (to == Playing::Server)
        m_server.begin();
    if (to == Playing::Null)
        m_null.begin();
    m_onServer.store(to == Playing::Server);
}

void SoundOutput::run()
{
    pthread_setname_np(pthread_self(), "sound-output");
    for (;;) {
        {
            std::lock_guard lock(m_quitMutex);
            if (m_quit)
                return;
        }
        const qint64 now = nowMs();
        const bool running = mixer().anyRunning();
        if (running)
            m_lastRunningMs = now;
        const Status status = m_server.status();
        if (status == Status::Ready) {
            m_backoffMs = kRetryFirstMs;
        } else if (status == Status::Unavailable) {
            // Lost: the first try after the short wait. Refused: while a sound plays, again
            // after the short wait; while none does, twice as long after each attempt.
            if (m_lastStatus == Status::Ready) {
                m_backoffMs = kRetryFirstMs;
                m_lastAttemptMs = now;
            }
            const qint64 wait = running ? std::min(kRetryPlayingMs, m_backoffMs) : m_backoffMs;
            if (now - m_lastAttemptMs >= wait) {
                m_server.connect();
                m_lastAttemptMs = now;
                m_backoffMs = std::min(m_backoffMs * 2, kRetryMaxMs);
            }
            m_nextAttemptMs = m_lastAttemptMs + wait;
        }
        m_lastStatus = status;

        if (status == Status::Ready && running && m_playing != Playing::Server && now >= m_streamRetryMs)
            switchTo(Playing::Server);
        if (m_playing == Playing::Server) {
            if (!m_server.pump()) {
                // The server went, or its stream: the voices go on where they are.
                m_streamRetryMs = now + kStreamRetryMs;
                switchTo(Playing::Null);
            } else if (!running && now - m_lastRunningMs > kIdleCloseMs) {
                switchTo(Playing::Nothing);
                mixer().noteHeard(mixer().renderedFrames(), 0);
            }
        }
        if (m_playing != Playing::Server && running)
            switchTo(Playing::Null);
        if (m_playing == Playing::Null && !m_null.pump())
            switchTo(Playing::Nothing);

        if (m_playing != Playing::Nothing) {
            std::unique_lock lock(m_quitMutex);
            m_quitCondition.wait_for(lock, kTurn, [this] { return m_quit; });
        } else {
            // Nothing plays: wait for a voice, looking at the connection now and then.
            const auto look = status == Status::Connecting ? kIdleLook
                              : status == Status::Unavailable
                                  ? std::chrono::milliseconds(std::clamp<qint64>(m_nextAttemptMs - now, 1, kRetryMaxMs))
                                  : std::chrono::milliseconds(1000);
            mixer().waitForWork(std::chrono::steady_clock::now() + look);
        }
    }
}

} // namespace tuxelan
