// The reads of one disc: the order the head takes, and who may let the queue go.
#include "disc/readqueue.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace tuxelan;

namespace {

// Runs `body` on a thread of its own; false when it has not returned within `ms`
// (a deadlock), in which case the thread is left behind.
bool returnsWithin(int ms, std::function<void()> body)
{
    auto finished = std::make_shared<std::promise<void>>();
    auto future = finished->get_future();
    std::thread([finished, body = std::move(body)] {
        body();
        finished->set_value();
    }).detach();
    return future.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

} // namespace

class TestReadQueue : public QObject {
    Q_OBJECT

private slots:
    void sweepsUpTheDiscFromTheHead()
    {
        ReadQueue queue(QStringLiteral("test"));
        // The first job holds the reader while the others are asked for.
        QSemaphore started, go;
        auto first = queue.submit(50, 60, [&] {
            started.release();
            go.acquire();
            return true;
        });
        queue.release(); // asked for on the user-interface thread: held until now
        started.acquire();
        QMutex mutex;
        QList<qint64> order;
        std::vector<std::shared_ptr<ReadQueue::Ticket>> tickets;
        for (const qint64 position : {90, 10, 70, 30, -1})
            tickets.push_back(queue.submit(position, position + 1, [&, position] {
                QMutexLocker lock(&mutex);
                order.append(position);
                return true;
            }));
        queue.release();
        go.release();
        for (const auto &ticket : tickets)
            QVERIFY(ticket->wait());
        // What has no position first, then up from the head (60), then from the bottom.
        QCOMPARE(order, (QList<qint64>{-1, 70, 90, 10, 30}));
    }

    // A job may hold what owns the queue (a reader of the disc keeps its queue): the
    // queue must let the job go without holding its own lock, or letting the owner
    // go from there locks up.
    void aJobMayHoldTheLastHoldOnItsQueue_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled before it ran") << "cancel";
        QTest::newRow("dropped when the queue is abandoned") << "abandon";
        QTest::newRow("asked for after the queue was abandoned") << "late";
        QTest::newRow("run, its report holding the owner") << "run";
    }
    void aJobMayHoldTheLastHoldOnItsQueue()
    {
        QFETCH(QString, how);
        std::atomic<bool> ownerGone{false};
        struct Owner {
            ReadQueue queue{QStringLiteral("owned")};
            std::atomic<bool> *gone;
            ~Owner() { *gone = true; }
        };
        const bool returned = returnsWithin(5000, [&] {
            auto owner = std::make_shared<Owner>();
            owner->gone = &ownerGone;
            // Keeps the reader busy so that the next job waits. Its gate outlives this
            // frame: a wait on an abandoned queue returns before the job does.
            struct Gate {
                QSemaphore started, go, finished;
            };
            const auto gate = std::make_shared<Gate>();
            owner->queue.submit(-1, 0, [gate] {
                gate->started.release();
                gate->go.acquire();
                gate->finished.release();
                return true;
            });
            gate->started.acquire();
            ReadQueue &queue = owner->queue;
            if (how == "late")
                queue.abandon();
            // The job (or its report) is the owner's only holder.
            std::shared_ptr<ReadQueue::Ticket> ticket;
            if (how == "run")
                ticket = queue.submit(
                    -1, 0, [] { return true; }, [holds = std::move(owner)](bool) {});
            else
                ticket = queue.submit(-1, 0, [holds = std::move(owner)] { return true; });
            if (how == "cancel")
                ticket->cancel();
            else if (how == "abandon")
                ReadQueue::abandonAll();
            gate->go.release();
            ticket->wait();
            gate->finished.acquire();
            // The reader lets the job and report go once it ran; give it the moment.
            for (int i = 0; i < 500 && !ownerGone; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        QVERIFY2(returned, "letting the job go locked up the queue");
        QVERIFY(ownerGone);
    }
};

QTEST_GUILESS_MAIN(TestReadQueue)
#include "tst_readqueue.moc"
