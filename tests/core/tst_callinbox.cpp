// The inbox that threads hand calls to each other through: calls posted from several
// threads at once run on the inbox's thread in the order each thread posted them,
// whether the inbox was made there or moved there; calls still queued when it goes are
// dropped, what they hold let go; an event loop that a call runs goes on with the calls
// behind it.

#include "core/callinbox.h"

#include <QEventLoop>
#include <QThread>
#include <QtTest>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tuxelan;

namespace {

enum class Placement { MadeThere, MovedThere };

// A call as it ran: on which thread, from which poster, its place in that poster's order.
struct Ran {
    QThread *thread = nullptr;
    int poster = 0;
    int serial = 0;
};

} // namespace

Q_DECLARE_METATYPE(Placement)

class TestCallInbox : public QObject {
    Q_OBJECT
private slots:
    void runsOnItsThreadInPostOrder_data();
    void runsOnItsThreadInPostOrder();
    void dropsWhatIsQueuedWhenItGoes_data();
    void dropsWhatIsQueuedWhenItGoes();
    void nestedLoopRunsTheCallsBehind();
};

void TestCallInbox::runsOnItsThreadInPostOrder_data()
{
    QTest::addColumn<Placement>("placement");
    QTest::newRow("made on its thread") << Placement::MadeThere;
    QTest::newRow("moved to its thread") << Placement::MovedThere;
}

void TestCallInbox::runsOnItsThreadInPostOrder()
{
    QFETCH(Placement, placement);
    constexpr int kPosters = 4;
    constexpr int kCalls = 300;

    // A thread of its own with an event loop, as the media back end's workers have: the
    // inbox is made there, or made here and taken over there.
    CallInbox *inbox = placement == Placement::MovedThere ? new CallInbox : nullptr;
    if (inbox)
        inbox->moveToThread(nullptr);
    QThread *thread = nullptr;
    QEventLoop *loop = nullptr;
    std::promise<void> running;
    std::thread worker([&] {
        QEventLoop ownLoop;
        if (inbox)
            inbox->moveToThread(QThread::currentThread());
        else
            inbox = new CallInbox;
        thread = QThread::currentThread();
        loop = &ownLoop;
        running.set_value();
        ownLoop.exec();
    });
    running.get_future().wait();
    QCOMPARE(inbox->thread(), thread);

    std::mutex mutex;
    std::vector<Ran> ran;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < kPosters; ++poster)
        posters.emplace_back([&, poster] {
            for (int serial = 0; serial < kCalls; ++serial)
                inbox->post([&, poster, serial] {
                    std::lock_guard lock(mutex);
                    ran.push_back({QThread::currentThread(), poster, serial});
                });
        });
    for (std::thread &poster : posters)
        poster.join();
    // Last, a call that ends the inbox from inside its own delivery.
    std::promise<void> ended;
    inbox->post([&] {
        delete inbox;
        loop->quit();
        ended.set_value();
    });
    const bool delivered = ended.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!delivered)
        QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker.join();
    QVERIFY(delivered);

    std::lock_guard lock(mutex);
    QCOMPARE(int(ran.size()), kPosters * kCalls);
    std::vector<int> next(kPosters, 0);
    for (const Ran &call : ran) {
        QCOMPARE(call.thread, thread);
        QCOMPARE(call.serial, next[call.poster]);
        ++next[call.poster];
    }
}

void TestCallInbox::dropsWhatIsQueuedWhenItGoes_data()
{
    QTest::addColumn<bool>("fromACall");
    QTest::newRow("destroyed before its thread runs them") << false;
    QTest::newRow("destroyed by a call before them") << true;
}

void TestCallInbox::dropsWhatIsQueuedWhenItGoes()
{
    QFETCH(bool, fromACall);
    auto *inbox = new CallInbox;
    QPointer<CallInbox> watch(inbox);
    auto held = std::make_shared<int>(0);
    int runs = 0;
    if (fromACall)
        inbox->post([&] {
            ++runs;
            delete inbox;
        });
    for (int i = 0; i < 3; ++i)
        inbox->post([&runs, held] { runs += 10; });
    QCOMPARE(held.use_count(), 4);

    if (fromACall)
        QTRY_VERIFY(!watch);
    else
        delete inbox;
    QCoreApplication::processEvents();
    QCOMPARE(runs, fromACall ? 1 : 0);
    QCOMPARE(held.use_count(), 1);
}

void TestCallInbox::nestedLoopRunsTheCallsBehind()
{
    CallInbox inbox;
    QStringList order;
    QEventLoop nested;
    inbox.post([&] {
        order << "first begins";
        nested.exec();
        order << "first ends";
    });
    inbox.post([&] { order << "second"; });
    inbox.post([&] {
        order << "third";
        nested.quit();
    });
    QTRY_COMPARE(order.size(), 4);
    QCOMPARE(order, (QStringList{"first begins", "second", "third", "first ends"}));
}

QTEST_MAIN(TestCallInbox)
#include "tst_callinbox.moc"
