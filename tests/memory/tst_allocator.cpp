// The allocator's set-up: the threads share one heap, and the pages freed in the
// middle of the heap (a closed screen's pictures, a closed device's buffers) go back
// to the system when asked.

#include "memory/allocator.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <stdio.h>
#include <thread>
#include <vector>

using namespace tuxelan;

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// How many arenas the allocator has, from its own report.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const int count = QByteArray(text, qsizetype(size)).count("<heap nr=");
    std::free(text);
    return count;
}

} // namespace

class TestAllocator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void threadsShareOneHeap();
    void freedPagesGoBackWhenReleased();
};

void TestAllocator::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers replace the C library's allocator");
#endif
    tuneAllocator();
}

void TestAllocator::threadsShareOneHeap()
{
    // Eight threads that allocate at once, as open devices' workers do, add no arena
    // to those made before the set-up (the test framework's own threads).
    const int before = arenaCount();
    std::vector<std::thread> threads;
    std::vector<void *> blocks(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&blocks, i] {
            blocks[i] = std::malloc(1000);
            std::memset(blocks[i], i, 1000);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (void *block : blocks)
        std::free(block);
    QVERIFY2(arenaCount() == before, qPrintable(QStringLiteral("%1 arenas, %2 before").arg(arenaCount()).arg(before)));
}

void TestAllocator::freedPagesGoBackWhenReleased()
{
    // 32 MB in blocks below glibc's mapping threshold, with one kept at the end so
    // that the heap cannot simply shrink from its top when the rest is freed.
    constexpr int kBlock = 32 * 1024;
    constexpr int kBlocks = 1024;
    std::vector<void *> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        QVERIFY(blocks.back());
        std::memset(blocks.back(), 1, kBlock);
    }
    void *kept = std::malloc(kBlock);
    std::memset(kept, 1, kBlock);
    for (void *block : blocks)
        std::free(block);
    const long freed = residentKb();
    releaseFreedMemory();
    const long released = residentKb();
    std::free(kept);
    QVERIFY2(freed - released >= 16 * 1024,
             qPrintable(QStringLiteral("resident %1 kB before, %2 kB after").arg(freed).arg(released)));
}

QTEST_GUILESS_MAIN(TestAllocator)
#include "tst_allocator.moc"
