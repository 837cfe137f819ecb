#include "pictures/picturedecoding.h"

#include "core/callinbox.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "disc/readqueue.h"
#include "pictures/picturefile.h"
#include "sandbox/decoderprocess.h"

#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tuxelan {

namespace {

std::atomic<int> &outstandingCount()
{
    static std::atomic<int> count{0};
    return count;
}

// Two threads: a screen has at most a few large pictures, and every thread that
// allocates decoded pictures keeps a memory arena of its own for the process's life. The
// pool lives as long as the process (its threads may be waiting when it ends).
QThreadPool *poolOfTwo()
{
    auto *threads = new QThreadPool;
    threads->setMaxThreadCount(2);
    return threads;
}

QThreadPool &decodingPool()
{
    static QThreadPool *pool = poolOfTwo();
    return *pool;
}

// Where the answers of decodes handed to a process at once are waited for: apart from
// the decodes that wait for a process to be free, which may be waiting for these.
QThreadPool &answerPool()
{
    static QThreadPool *pool = poolOfTwo();
    return *pool;
}

std::mutex s_aheadMutex;
std::shared_ptr<LoadAhead::Pending> s_ahead; // made and not yet taken

} // namespace

struct LoadAhead::Pending {
    DriveMap drives; // its discs stay open while it is read
    QString path;
    const DiscRoot *root = nullptr;
    std::unique_ptr<PictureDecoding> decoding;
};

LoadAhead::LoadAhead(const DriveMap &drives, const QString &path) : m_pending(std::make_shared<Pending>())
{
    m_pending->drives = drives;
    m_pending->path = path;
    const auto location = m_pending->drives.locate(path);
    if (!location)
        return;
    m_pending->root = location->root;
    m_pending->decoding = PictureDecoding::start(FileServices(m_pending->drives), path);
    // Read now, not with the files of the event being handled.
    if (ReadQueue *queue = location->root->fileQueue())
        queue->release();
    std::unique_lock lock(s_aheadMutex);
    s_ahead = m_pending;
}

LoadAhead::~LoadAhead()
{
    {
        std::unique_lock lock(s_aheadMutex);
        if (s_ahead == m_pending)
            s_ahead.reset();
    }
    // What was not taken goes before the discs it reads from.
    m_pending->decoding.reset();
}

std::unique_ptr<PictureDecoding> PictureDecoding::takeAhead(const FileServices &files, const QString &path)
{
    std::unique_lock lock(s_aheadMutex);
    if (!s_ahead || s_ahead->path != path)
        return nullptr;
    const auto location = files.drives().locate(path);
    if (!location || location->root != s_ahead->root)
        return nullptr;
    return std::move(std::exchange(s_ahead, nullptr)->decoding);
}

struct PictureDecoding::Shared : QRunnable {
    Shared() { setAutoDelete(false); }

    void run() override
    {
        QImage picture = handed.isHanded() ? handed.answer().picture : PictureFile::decodeConfined(bytes);
        finish(std::move(picture));
    }

    // Under the lock: hands the bytes to a decoding process that is free, or to the
    // pool that waits for one, unless the owner is gone. Handed over here, the decode
    // starts without waiting for a thread of the pool to wake.
    void decode(QByteArray read)
    {
        std::unique_lock lock(mutex);
        if (dropped)
            return;
        bytes = std::move(read);
        handed = DecoderProcess::handOver(DecoderChannel::Kind::Picture, bytes, PictureFile::kMaxSide);
        pool = handed.isHanded() ? &answerPool() : &decodingPool();
        pool->start(this);
    }

    // Once the owner is gone: a decode handed over and not yet waited for is waited
    // for on the pool, its answer dropped there.
    void dropHanded()
    {
        if (!handed.isHanded())
            return;
        auto rest = std::make_shared<DecoderProcess::Handed>(std::move(handed));
        answerPool().start([rest] { rest->answer(); });
    }

    // On the reader (or where the read was asked for, or dropped): the file's bytes.
    void arrive(const QByteArray &read, bool ok)
    {
        if (use) {
            {
                std::unique_lock lock(mutex);
                if (dropped)
                    return;
                inUse = true;
            }
            use(read, ok);
            {
                std::unique_lock lock(mutex);
                inUse = false;
                arrived.notify_all();
            }
            finish(QImage());
        } else if (ok && !read.isEmpty()) {
            decode(read);
        } else {
            finish(QImage());
        }
    }

    void finish(QImage decoded)
    {
        // Posted under the lock: the owner, which takes it when it goes, is still
        // there, and its inbox drops what was posted to it when it goes.
        std::unique_lock lock(mutex);
        picture = std::move(decoded);
        bytes.clear();
        done = true;
        arrived.notify_all();
        if (!dropped && inbox && ready)
            inbox->post(std::exchange(ready, {}));
    }

    std::mutex mutex; // standard locks: the thread sanitizer sees every wait
    std::condition_variable arrived;
    QByteArray bytes;
    QImage picture;
    QThreadPool *pool = nullptr;   // the one it was given to, once it was
    DecoderProcess::Handed handed; // when a process took it at once
    bool done = false;             // the picture is there (or none will be)
    bool dropped = false;          // the owner is gone
    CallInbox *inbox = nullptr;  // the owner's, while it lives
    std::function<void()> ready; // checks that its context is still there
    std::shared_ptr<ReadQueue::Ticket> read;
    // What takes the bytes instead of a decode, and whether it is under way.
    std::function<void(const QByteArray &, bool)> use;
    bool inUse = false;
};

PictureDecoding::PictureDecoding(QByteArray bytes) : m_shared(std::make_shared<Shared>())
{
    m_shared->decode(std::move(bytes));
}

PictureDecoding::PictureDecoding(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

int PictureDecoding::outstanding() { return outstandingCount(); }

void PictureDecoding::countAsOutstanding()
{
    if (!std::exchange(m_counted, true))
        ++outstandingCount();
}

void PictureDecoding::uncount()
{
    if (std::exchange(m_counted, false))
        --outstandingCount();
}

PictureDecoding::~PictureDecoding()
{
    uncount();
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->dropped = true;
        m_shared->inbox = nullptr;
        m_shared->ready = {};
    }
    if (m_shared->read)
        m_shared->read->cancel();
    // The decode may not outlive its owner: unqueue it, or let the one in progress end.
    std::unique_lock lock(m_shared->mutex);
    while (m_shared->inUse)
        m_shared->arrived.wait(lock);
    if (m_shared->pool && !m_shared->done) {
        if (m_shared->pool->tryTake(m_shared.get()))
            m_shared->dropHanded();
        else
            while (!m_shared->done)
                m_shared->arrived.wait(lock);
    }
}

std::unique_ptr<PictureDecoding> PictureDecoding::start(const FileServices &files, const QString &path,
                                                        std::unique_ptr<QIODevice> opened)
{
    return readAndThen(files, path, std::move(opened), {});
}

std::unique_ptr<PictureDecoding> PictureDecoding::readInto(const FileServices &files, const QString &path,
                                                           std::function<void(const QByteArray &, bool)> use)
{
    return readAndThen(files, path, nullptr, std::move(use));
}

std::unique_ptr<PictureDecoding> PictureDecoding::readAndThen(const FileServices &files, const QString &path,
                                                              std::unique_ptr<QIODevice> opened,
                                                              std::function<void(const QByteArray &, bool)> use)
{
    std::unique_ptr<PictureDecoding> decoding(new PictureDecoding(std::make_shared<Shared>()));
    // Counted before the read is asked for, which may be done at once.
    if (!use)
        decoding->countAsOutstanding();
    decoding->m_shared->use = std::move(use);
    std::weak_ptr<Shared> weak = decoding->m_shared;
    decoding->m_shared->read = readFileLater(
        files, path, FileServices::kReadLimit,
        [weak](const QByteArray &bytes, bool ok) {
            if (const auto shared = weak.lock())
                shared->arrive(bytes, ok);
        },
        std::move(opened));
    return decoding;
}

bool PictureDecoding::isReady() const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->done;
}

void PictureDecoding::whenReady(QObject *context, std::function<void()> ready)
{
    if (!m_inbox) {
        m_inbox = std::make_unique<CallInbox>();
        m_inbox->moveToThread(context->thread());
    }
    auto call = [context = QPointer<QObject>(context), ready = std::move(ready)] {
        if (context)
            ready();
    };
    std::unique_lock lock(m_shared->mutex);
    if (m_shared->done) {
        m_inbox->post(std::move(call));
        return;
    }
    m_shared->inbox = m_inbox.get();
    m_shared->ready = std::move(call);
}

QImage PictureDecoding::take()
{
    uncount();
    if (m_shared->read)
        m_shared->read->wait();
    std::unique_lock lock(m_shared->mutex);
    if (m_shared->pool && !m_shared->done && m_shared->pool->tryTake(m_shared.get())) {
        lock.unlock();
        m_shared->run();
        lock.lock();
    }
    // Neither read nor given to a pool: the read was dropped (the disc let go).
    if (!m_shared->pool && !m_shared->done)
        return {};
    while (!m_shared->done)
        m_shared->arrived.wait(lock);
    return m_shared->picture;
}

} // namespace tuxelan
