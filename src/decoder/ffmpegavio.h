#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class QIODevice;
struct AVIOContext;

namespace tuxelan {

// Lets libavformat read a medium from a random-access QIODevice, so that a file on a
// drive and a window into a disc image are read the same way. Reads give up as soon as
// `abort` is set, so that a player being destroyed never waits for its medium.
class FfmpegAvio {
public:
    FfmpegAvio(QIODevice *device, std::shared_ptr<const std::atomic_bool> abort);
    ~FfmpegAvio();
    FfmpegAvio(const FfmpegAvio &) = delete;
    FfmpegAvio &operator=(const FfmpegAvio &) = delete;

    // Null when out of memory.
    AVIOContext *context() const { return m_context; }
    // Goes back to the first byte, dropping what was buffered.
    bool restart();

private:
    static int read(void *opaque, unsigned char *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    QIODevice *m_device;
    std::shared_ptr<const std::atomic_bool> m_abort;
    AVIOContext *m_context = nullptr;
};

} // namespace tuxelan
