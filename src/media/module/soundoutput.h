#pragma once

#include "media/module/audiooutput.h"
#include "media/module/nullaudiooutput.h"
#include "media/module/pulseaudiooutput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tuxelan {

// The program's one sound output, owned by the media module's back end
// (PlaybackEngineFactory): the voices' mix played on the sound server while there is
// one, and on the null output while there is not. When the server goes, every voice
// goes on on the null output at the frame it was at; when a server is back, every voice
// goes on on it, about a second later at most: while something plays it asks for a new
// connection every kRetryPlayingMs, and only while nothing does it waits longer after
// each attempt that fails (kRetryFirstMs, doubling up to kRetryMaxMs).
//
// Threads. Its own thread ("sound-output") drives whichever output plays: every few
// milliseconds while a voice runs, otherwise it waits for one. libpulse's thread belongs
// to the server's output (PulseAudioOutput). The voices' calls come from any thread.
class SoundOutput : public AudioOutput {
public:
    using Status = PulseAudioOutput::Status;

    SoundOutput();
    ~SoundOutput() override;

    // The connection to the sound server; whatever it is, the voices play.
    Status status() const { return m_server.status(); }
    // Waits at most `waitMs` for a connection attempt under way to settle.
    Status waitUntilSettled(int waitMs) const;
    // Whether the mix is played on the sound server at the moment.
    bool onServer() const { return m_onServer.load(); }

private:
    enum class Playing { Nothing, Null, Server };

    void run();
    void switchTo(Playing to);

    NullAudioOutput m_null;
    PulseAudioOutput m_server;
    std::atomic_bool m_onServer{false};
    std::mutex m_quitMutex;
    std::condition_variable m_quitCondition;
    bool m_quit = false;
    std::thread m_thread;

    // The thread's own.
    Playing m_playing = Playing::Nothing;
    Status m_lastStatus = Status::Connecting;
    qint64 m_lastAttemptMs = 0;
    qint64 m_nextAttemptMs = 0;
    qint64 m_backoffMs = 0;
    qint64 m_lastRunningMs = 0;
    qint64 m_streamRetryMs = 0;
};

} // namespace tuxelan
