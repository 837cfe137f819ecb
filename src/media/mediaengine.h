#pragma once

#include "media/mediaplayer.h"

#include <QImage>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QIODevice;

namespace tuxelan {

// What a device's engine reports. Called on the device's worker thread; every call
// only posts to the device's handle on the user-interface thread.
class MediaEngineEvents {
public:
    virtual ~MediaEngineEvents() = default;
    // The medium reads and decodes; it stands at its start.
    virtual void opened() = 0;
    // The medium cannot be read or decoded; the engine ignores everything after.
    virtual void failed() = 0;
    // The play started by play(serial) reached the end of the medium, as heard or seen.
    virtual void finished(quint64 serial) = 0;
    // A picture is due in the device's display box.
    virtual void frame(const QImage &picture) = 0;
};

// The clock: a play with sound stands where the sound output says its voice has been
// heard (on the sound server or on the null output alike), and a play without sound
// follows wall time.
//
// Plays one medium for one device. Made, driven and destroyed on the device's worker
// thread, which runs an event loop for the engine's timers; every call returns soon,
// except that reading the medium may take as long as its drive does.
class MediaEngine {
public:
    // Stops at once: the same as close(TailPolicy::Cut).
    virtual ~MediaEngine() = default;
    // `source` is a random-access device, owned from now on, already on this thread.
    virtual void open(MediaType type, std::unique_ptr<QIODevice> source) = 0;
    // To the first frame or sample, showing the first picture; a play stops.
    virtual void rewind() = 0;
    // From the current position; finished(serial) when the end is reached.
    virtual void play(quint64 serial) = 0;
    virtual void pause() = 0;
    // Frees the medium; what happens to the end of a sound just played is `tail`'s.
    virtual void close(TailPolicy tail) = 0;
};

// The media module's side of the back end: it makes the devices' engines and owns what
// they share (the sound output). Made on the thread that loads the module; destroyed
// after every engine it made.
class MediaEngineFactory {
public:
    virtual ~MediaEngineFactory() = default;
    // On a device's worker thread. Reading gives up as soon as `abort` is set.
    virtual std::unique_ptr<MediaEngine> createEngine(MediaEngineEvents &events,
                                                      std::shared_ptr<const std::atomic_bool> abort) = 0;
};

} // namespace tuxelan
