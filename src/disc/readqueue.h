#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;

namespace tuxelan {

class FileServices;

// The reads of one disc, done by one thread of their own in the drive's order: of
// what is waiting, the job at the lowest position at or past the head goes first,
// and when none lies ahead, the lowest of all (the head sweeps up the disc, then
// starts again from the bottom). Jobs without a position go in the order asked.
//
// Jobs asked for from the user-interface thread while it handles one event (a
// screen's pictures, asked for as it is built) are held until it is done, so that
// they are ordered together; waiting for one of them lets them go at once.
//
// A queue may be abandoned (the program is leaving): what waits is dropped, every
// wait gives up at once and later jobs fail, and the reader, even when it is stuck
// in a read that never ends, is never waited for.
class ReadQueue {
public:
    // What was asked of the queue: done, dropped, or still to come.
    class Ticket {
    public:
        virtual ~Ticket() = default;
        // Drops the job if it has not started; it is then never run.
        virtual void cancel() = 0;
        // Waits until the job has run or was dropped; whether it ran and succeeded.
        virtual bool wait() = 0;
        virtual bool isDone() const = 0;
    };

    // `anticipate`: the head waits a moment, after a read, for one that goes on from
    // it (streams that ask for their next part as soon as they are served).
    explicit ReadQueue(QString name, bool anticipate = false);
    ~ReadQueue();
    ReadQueue(const ReadQueue &) = delete;
    ReadQueue &operator=(const ReadQueue &) = delete;

    // `job` is run on the reader; `end` is where the head is after it (past the
    // job's last sector), `position` < 0 for the order asked. `done(ok)`, when
    // given, is called on the reader once the job ran, or wherever it is dropped.
    std::shared_ptr<Ticket> submit(qint64 position, qint64 end, std::function<bool()> job,
                                   std::function<void(bool)> done = {});
    // Runs `job` on the reader, in its turn, and waits for it; false when the job
    // failed or the queue was abandoned. On the reader itself, the job runs at once.
    bool run(qint64 position, qint64 end, std::function<bool()> job);

    // Lets the jobs held for the event being handled go now.
    void release();
    // Drops what waits and fails every later job.
    void abandon();
    bool isAbandoned() const;
    bool onReader() const;

    // Abandons every queue there is now (the program is leaving).
    static void abandonAll();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Reads the file at `path` whole (at most `limit` bytes) on its drive's reader, in
// the drive's order. `done(bytes, ok)` is called on the reader, or here at once when
// the file cannot be opened or its drive has no reader; with ok false wherever the
// read is dropped (cancelled before it began, or the queue abandoned).
// `opened`, when given, is the file opened already.
std::shared_ptr<ReadQueue::Ticket> readFileLater(const FileServices &files, const QString &path, qint64 limit,
                                                 std::function<void(const QByteArray &, bool)> done,
                                                 std::unique_ptr<QIODevice> opened = nullptr);

// Reads the file at `path` whole (at most `limit` bytes) in its turn on its drive's
// reader and waits for it: read in the drive's order together with what was asked for
// before it (a screen's other files), not ahead of them. `ok` says whether it was read.
QByteArray readFileInTurn(const FileServices &files, const QString &path, qint64 limit, bool *ok);

} // namespace tuxelan
