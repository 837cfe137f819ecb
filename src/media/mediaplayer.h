#pragma once

#include "media/videodisplay.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QIODevice;

namespace tuxelan {


enum class MediaType { WaveAudio, AviVideo };

// What becomes of the sound already on its way to the output when a medium is
// closed: PlayOut lets it be heard to its end (a sound that has just ended), Cut
// silences it at once.
enum class TailPolicy { PlayOut, Cut };

// One medium on one multimedia device, as a back end plays it. MMControl owns
// the player and drives it with the device's commands; the player knows nothing
// of command strings or notify codes.
//
// Every call comes from the user-interface thread and returns at once; decoding
// and output run elsewhere. Signals are delivered on the user-interface thread.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Starts opening `source` (a random-access device the player now owns).
    // Video frames are painted into `display` when it is set. A medium that cannot
    // be read or decoded emits failed() and ignores everything after.
    virtual void open(MediaType type, std::unique_ptr<QIODevice> source,
                      VideoDisplayRef display) = 0;
    // Moves to the first frame or sample and shows the first frame; playback stops.
    virtual void rewind() = 0;
    // Plays from the current position; finished() follows when the end is reached.
    virtual void play() = 0;
    // Suspends playback, keeping the position and the picture.
    virtual void pause() = 0;
    // Releases the medium and clears the display box; `tail` says whether the sound
    // already sent to the output is still heard. Returns at once, whatever the medium's
    // reader is doing. The player is unusable after.
    virtual void close(TailPolicy tail) = 0;

signals:
    void failed();
    // The play reached the end of the medium, as heard or seen.
    void finished();
};

// Creates the players of the program's devices.
class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    // `deviceName` names the device in logs, e.g. "FrmMain.MMControl1".
    virtual std::unique_ptr<MediaPlayer> createPlayer(const QString &deviceName) = 0;
};

} // namespace tuxelan
