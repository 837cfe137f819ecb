#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>

class QIODevice;
class QObject;
class QString;

namespace tuxelan {

class CallInbox;
class DriveMap;
class DiscRoot;
class FileServices;

// One picture file, read by its drive's reader in the drive's order with the other
// files its screen asks for, then decoded while the user-interface thread goes on:
// handed where it was read to a decoding process that is free, its answer waited for on
// a thread of a pool, or, with none free, given to a pool that waits for one. A screen
// shows a few large pictures (the wall, a drawing): decoded side by side, they are ready
// sooner than one after the other. Reading and decoding stay apart: the decode is given
// the file's bytes.
class PictureDecoding {
public:
    // Decodes bytes read already.
    explicit PictureDecoding(QByteArray bytes);
    ~PictureDecoding();
    PictureDecoding(const PictureDecoding &) = delete;
    PictureDecoding &operator=(const PictureDecoding &) = delete;

    // Asks for `path` to be read and decoded; nothing is read on the calling thread.
    // Destroying the decoding drops the read if it has not begun.
    // `opened`, when given, is the file opened already.
    static std::unique_ptr<PictureDecoding> start(const FileServices &files, const QString &path,
                                                  std::unique_ptr<QIODevice> opened = nullptr);
    // Asks for `path` to be read as start() does, its bytes handed to `use` where they
    // are read instead of being decoded (a scrambled picture made into working files):
    // ready, with no picture, once `use` has run. `read` says whether the file was read
    // (with ok false, its bytes are empty). Destroying the decoding drops the read and
    // `use` with it, and waits for a `use` under way: nothing is done after it is gone.
    // It counts among the pictures outstanding only once something waits for it.
    static std::unique_ptr<PictureDecoding> readInto(const FileServices &files, const QString &path,
                                                     std::function<void(const QByteArray &bytes, bool read)> use);
    // Pictures asked for and not yet taken by their owners (for tests and benchmarks
    // that look at a screen once its pictures are in).
    static int outstanding();
    // The picture of `path` loaded ahead (LoadAhead), when it is the same file on the
    // same disc; taken once.
    static std::unique_ptr<PictureDecoding> takeAhead(const FileServices &files, const QString &path);

    // Counts it among the pictures outstanding until it is taken (a box waits for
    // what it makes).
    void countAsOutstanding();

    // Whether take() would give the picture without waiting.
    bool isReady() const;
    // Calls `ready` on `context`'s thread once the picture is there (or the file
    // could not be read or decoded), unless `context` is gone by then.
    void whenReady(QObject *context, std::function<void()> ready);
    // The picture, waiting for the read and the decode, or decoding on the calling
    // thread when no pool thread has started it yet; null when there is none.
    QImage take();

    struct Shared;

private:
    explicit PictureDecoding(std::shared_ptr<Shared> shared);
    static std::unique_ptr<PictureDecoding> readAndThen(const FileServices &files, const QString &path,
                                                        std::unique_ptr<QIODevice> opened,
                                                        std::function<void(const QByteArray &, bool)> use);
    void uncount();
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<CallInbox> m_inbox; // where the pool hands `ready` over
    bool m_counted = false;
};

// A picture read and decoded from the time this is made, ahead of the first screen that
// shows it, which takes it (PictureDecoding::takeAhead) when it names the same file on
// the same disc: the start's first picture, decoded while the window system starts.
// What no screen took is dropped with it. One at a time.
class LoadAhead {
public:
    LoadAhead(const DriveMap &drives, const QString &path);
    ~LoadAhead();
    LoadAhead(const LoadAhead &) = delete;
    LoadAhead &operator=(const LoadAhead &) = delete;

    struct Pending;

private:
    std::shared_ptr<Pending> m_pending;
};

} // namespace tuxelan
