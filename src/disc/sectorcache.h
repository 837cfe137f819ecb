#pragma once

#include "disc/sectorsource.h"

#include <QByteArray>

#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace tuxelan {

// The sectors of a disc read so far, kept within a budget (least recently used
// first out), in front of the disc's source: pictures, clips and sounds read from it
// share one budget, and a sector is read from the drive once while it stays. Sectors
// are kept in chunks of a few; a miss reads every missing chunk of a request in one
// read per run, and two threads that miss the same chunk wait for one read.
class SectorCache : public SectorSource {
public:
    static constexpr qint64 kChunkSectors = 8; // 16 KiB
    static constexpr qint64 kDefaultBudget = 16 * 1024 * 1024;
    // A read that begins a little past where the last one ended reads the gap too, and
    // keeps it: a drive's head passes over 64 KiB sooner than it seeks (even at 8x),
    // and what lies between a screen's files is most often the next file asked for.
    static constexpr qint64 kBridgeChunks = 4;

    explicit SectorCache(std::shared_ptr<SectorSource> inner, qint64 budgetBytes = kDefaultBudget);

    qint64 sectors() const override { return m_inner->sectors(); }
    bool abandoned() const override { return m_inner->abandoned(); }
    bool read(qint64 first, qint64 count, char *into) override;
    // Reads [first, first + count) and makes sure the sectors up to `aheadTo` are kept
    // too, read in the same request (a stream's read-ahead).
    bool read(qint64 first, qint64 count, char *into, qint64 aheadTo);

    qint64 budget() const { return m_budget; }
    qint64 keptBytes() const;

private:
    bool fetch(qint64 firstChunk, qint64 lastChunk);
    void keep(qint64 chunk, QByteArray bytes);

    std::shared_ptr<SectorSource> m_inner;
    qint64 m_budget;
    mutable std::mutex m_mutex; // standard locks: the thread sanitizer sees every wait
    std::condition_variable m_arrived;
    struct Entry {
        QByteArray bytes;
        std::list<qint64>::iterator use;
    };
    std::unordered_map<qint64, Entry> m_chunks;
    std::list<qint64> m_uses; // most recent first
    std::unordered_set<qint64> m_reading;
    qint64 m_kept = 0;
    qint64 m_headChunk = -1; // the chunk after the last one read
};

} // namespace tuxelan
