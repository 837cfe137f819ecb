#include "disc/readqueue.h"

#include "core/drivemap.h"
#include "core/fileservices.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace tuxelan {

namespace {

enum class Stage { Waiting, Running, Ran, Dropped };

struct Item;

} // namespace

struct ReadQueue::State {
    QString name;
    // Standard locks, whose every wait the thread sanitizer sees.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Item>> waiting; // released to the reader
    std::vector<std::shared_ptr<Item>> held;    // asked for during the event being handled
    qint64 head = 0;
    quint64 asked = 0;
    bool abandoned = false;
    bool releasePosted = false;
    std::atomic<std::thread::id> reader{};
    bool anticipate = false;

    void releaseHeld() // under the lock
    {
        for (auto &item : held)
            waiting.push_back(std::move(item));
        held.clear();
        changed.notify_all();
    }
    void serve(const std::shared_ptr<State> &self);
    // Marks the items dropped and hands back their jobs, to be let go once the lock is.
    std::vector<std::function<bool()>> drop(std::vector<std::shared_ptr<Item>> &items);
};

namespace {

struct Item : ReadQueue::Ticket {
    std::weak_ptr<ReadQueue::State> queue;
    qint64 position = -1;
    qint64 end = 0;
    quint64 asked = 0;
    std::function<bool()> job;
    std::function<void(bool)> done;
    Stage stage = Stage::Waiting; // under the queue's lock
    std::atomic<bool> ok{false};  // read also once the queue is gone

    void cancel() override
    {
        const auto state = queue.lock();
        if (!state)
            return;
        // The job and its report are let go only once the lock is: what they hold
        // may be the last hold on this very queue.
        std::function<void(bool)> report;
        std::function<bool()> dropped;
        std::shared_ptr<Item> self;
        {
            std::unique_lock lock(state->mutex);
            if (stage != Stage::Waiting)
                return;
            for (auto *list : {&state->waiting, &state->held})
                for (auto it = list->begin(); it != list->end();)
                    if (it->get() == this) {
                        self = std::move(*it);
                        it = list->erase(it);
                    } else {
                        ++it;
                    }
            stage = Stage::Dropped;
            report = std::move(done);
            dropped = std::move(job);
            state->changed.notify_all();
        }
        if (report)
            report(false);
    }
    bool wait() override
    {
        const auto state = queue.lock();
        if (!state)
            return ok;
        std::unique_lock lock(state->mutex);
        if (!state->held.empty())
            state->releaseHeld();
        while ((stage == Stage::Waiting || stage == Stage::Running) && !state->abandoned)
            state->changed.wait(lock);
        return stage == Stage::Ran && ok;
    }
    bool isDone() const override
    {
        const auto state = queue.lock();
        if (!state)
            return true;
        std::unique_lock lock(state->mutex);
        return stage == Stage::Ran || stage == Stage::Dropped || state->abandoned;
    }
};

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<std::weak_ptr<ReadQueue::State>> &registry()
{
    static std::vector<std::weak_ptr<ReadQueue::State>> queues;
    return queues;
}

} // namespace

std::vector<std::function<bool()>> ReadQueue::State::drop(std::vector<std::shared_ptr<Item>> &items)
{
    std::vector<std::function<bool()>> jobs;
    for (auto &item : items) {
        item->stage = Stage::Dropped;
        jobs.push_back(std::move(item->job));
    }
    return jobs;
}

void ReadQueue::State::serve(const std::shared_ptr<State> &self)
{
    reader = std::this_thread::get_id();
    std::unique_lock lock(mutex);
    // A reader that goes on where the last read ended (a clip's stream, a file read
    // in parts) asks again a moment after it was served: the head waits that moment
    // for it rather than seeking away and back, a few times in a row at most, so that
    // a stream never starves what waits elsewhere.
    constexpr int kAnticipateMs = 6;
    constexpr int kMaxStreak = 8;
    int streak = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point anticipating = Clock::now();
    for (;;) {
        while (waiting.empty() && !abandoned)
            changed.wait(lock);
        if (abandoned)
            break;
        const auto atHead = [&] {
            return std::any_of(waiting.begin(), waiting.end(), [&](const auto &i) { return i->position == head; });
        };
        if (anticipate && streak < kMaxStreak) {
            while (!abandoned && !atHead() && Clock::now() < anticipating)
                changed.wait_until(lock, anticipating);
            if (abandoned)
                break;
            if (waiting.empty())
                continue;
        }
        // The next in the sweep: what has no position, in the order asked; else the
        // lowest at or past the head, else the lowest. After a streak, what waits
        // elsewhere goes first.
        const bool passOver = streak >= kMaxStreak && !std::all_of(waiting.begin(), waiting.end(), [&](const auto &i) {
            return i->position == head;
        });
        const auto rank = [&](const std::shared_ptr<Item> &i) {
            const int band = i->position < 0 ? 0 : i->position >= head ? 1 : 2;
            return std::tuple(band, band == 0 ? qint64(i->asked) : i->position, i->asked);
        };
        auto next = waiting.end();
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (!(passOver && (*it)->position == head) && (next == waiting.end() || rank(*it) < rank(*next)))
                next = it;
        std::shared_ptr<Item> item = *next;
        waiting.erase(next);
        item->stage = Stage::Running;
        const bool goesOn = item->position >= 0 && item->position == head;
        streak = goesOn && !waiting.empty() ? streak + 1 : 0;
        if (item->position >= 0)
            head = item->end;
        std::function<bool()> job = std::move(item->job);
        lock.unlock();
        const bool ok = job();
        job = {};
        // What follows the job is done before anyone waiting for it goes on.
        lock.lock();
        std::function<void(bool)> done = std::move(item->done);
        if (done) {
            lock.unlock();
            done(ok);
            done = {};
            lock.lock();
        }
        item->ok = ok;
        item->stage = Stage::Ran;
        changed.notify_all();
        anticipating = Clock::now() + std::chrono::milliseconds(item->position >= 0 ? kAnticipateMs : 0);
    }
    std::vector<std::shared_ptr<Item>> dropped = std::move(waiting);
    dropped.insert(dropped.end(), held.begin(), held.end());
    held.clear();
    auto jobs = drop(dropped);
    changed.notify_all();
    lock.unlock();
    jobs.clear();
    for (auto &item : dropped)
        if (item->done)
            std::exchange(item->done, {})(false);
    Q_UNUSED(self)
}

ReadQueue::ReadQueue(QString name, bool anticipate) : m_state(std::make_shared<State>())
{
    m_state->name = std::move(name);
    m_state->anticipate = anticipate;
    {
        std::unique_lock lock(registryMutex());
        auto &queues = registry();
        queues.erase(std::remove_if(queues.begin(), queues.end(), [](const auto &q) { return q.expired(); }),
                     queues.end());
        queues.push_back(m_state);
    }
    // The reader keeps the state alive and is never joined: a read that never ends
    // must not hold up whoever lets the disc go.
    std::thread([state = m_state] { state->serve(state); }).detach();
}

ReadQueue::~ReadQueue() { abandon(); }

std::shared_ptr<ReadQueue::Ticket> ReadQueue::submit(qint64 position, qint64 end, std::function<bool()> job,
                                                     std::function<void(bool)> done)
{
    auto item = std::make_shared<Item>();
    item->queue = m_state;
    item->position = position;
    item->end = end;
    item->job = std::move(job);
    item->done = std::move(done);
    bool postRelease = false;
    std::function<bool()> dropped;    // let go after the lock, like every job
    std::function<void(bool)> report; // a job dropped at once, reported here
    {
        std::unique_lock lock(m_state->mutex);
        item->asked = m_state->asked++;
        if (m_state->abandoned) {
            item->stage = Stage::Dropped;
            dropped = std::move(item->job);
            report = std::move(item->done);
        } else if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread()) {
            m_state->held.push_back(item);
            postRelease = !std::exchange(m_state->releasePosted, true);
        } else {
            m_state->waiting.push_back(item);
            m_state->changed.notify_all();
        }
    }
    if (report) {
        report(false);
    } else if (postRelease) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<State>(m_state)] {
                if (const auto state = weak.lock()) {
                    std::unique_lock lock(state->mutex);
                    state->releasePosted = false;
                    state->releaseHeld();
                }
            },
            Qt::QueuedConnection);
    }
    return item;
}

bool ReadQueue::run(qint64 position, qint64 end, std::function<bool()> job)
{
    if (onReader())
        return job();
    auto ticket = submit(position, end, std::move(job));
    return ticket->wait();
}

void ReadQueue::abandon()
{
    std::unique_lock lock(m_state->mutex);
    m_state->abandoned = true;
    m_state->changed.notify_all();
}

void ReadQueue::release()
{
    std::unique_lock lock(m_state->mutex);
    m_state->releaseHeld();
}

bool ReadQueue::isAbandoned() const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->abandoned;
}

bool ReadQueue::onReader() const { return m_state->reader.load() == std::this_thread::get_id(); }

void ReadQueue::abandonAll()
{
    std::vector<std::shared_ptr<State>> queues;
    {
        std::unique_lock lock(registryMutex());
        for (const auto &weak : registry())
            if (auto state = weak.lock())
                queues.push_back(std::move(state));
    }
    for (const auto &state : queues) {
        std::unique_lock lock(state->mutex);
        state->abandoned = true;
        state->changed.notify_all();
    }
}

namespace {

// What was done where it was asked for.
struct DoneTicket : ReadQueue::Ticket {
    explicit DoneTicket(bool ok) : ok(ok) {}
    void cancel() override {}
    bool wait() override { return ok; }
    bool isDone() const override { return true; }
    bool ok;
};

} // namespace

QByteArray readFileInTurn(const FileServices &files, const QString &path, qint64 limit, bool *ok)
{
    // Shared with the reader, which may report after a wait on an abandoned queue.
    auto result = std::make_shared<std::pair<QByteArray, bool>>(QByteArray(), false);
    const auto ticket = readFileLater(files, path, limit, [result](const QByteArray &bytes, bool read) {
        *result = {bytes, read};
    });
    const bool ran = ticket->wait();
    if (ok)
        *ok = ran && result->second;
    return ran && result->second ? result->first : QByteArray();
}

std::shared_ptr<ReadQueue::Ticket> readFileLater(const FileServices &files, const QString &path, qint64 limit,
                                                 std::function<void(const QByteArray &, bool)> done,
                                                 std::unique_ptr<QIODevice> opened)
{
    // Opened here (for an image, a look into its index; for a directory, its open),
    // read by the drive's reader.
    const auto location = files.drives().locate(path);
    ReadQueue *queue = location ? location->root->fileQueue() : nullptr;
    std::shared_ptr<QIODevice> device = opened ? std::move(opened)
                                        : location ? location->root->openRead(location->components)
                                                   : nullptr;
    if (!device || device->size() > limit) {
        done({}, false);
        return std::make_shared<DoneTicket>(false);
    }
    const auto readWhole = [device, limit]() -> std::pair<QByteArray, bool> {
        // read(n) sets aside n bytes before reading: ask for no more than the file has.
        QByteArray bytes = device->read(device->isSequential() ? limit : device->size());
        // A short read of a file whose size is known means the medium failed under us.
        const bool whole = device->isSequential() || bytes.size() == device->size();
        return {whole ? bytes : QByteArray(), whole};
    };
    if (!queue) {
        const auto [bytes, ok] = readWhole();
        done(bytes, ok);
        return std::make_shared<DoneTicket>(ok);
    }
    const qint64 position = location->root->filePosition(location->components);
    const qint64 sectors = (device->size() + 2047) / 2048;
    auto result = std::make_shared<std::pair<QByteArray, bool>>();
    return queue->submit(
        position, position < 0 ? -1 : position + sectors,
        [readWhole, result] {
            *result = readWhole();
            return result->second;
        },
        [result, done = std::move(done)](bool ran) {
            done(ran ? result->first : QByteArray(), ran && result->second);
        });
}

} // namespace tuxelan
