#include "disc/sectorcache.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace tuxelan {

SectorCache::SectorCache(std::shared_ptr<SectorSource> inner, qint64 budgetBytes)
    : m_inner(std::move(inner)), m_budget(budgetBytes)
{
}

qint64 SectorCache::keptBytes() const
{
    std::unique_lock lock(m_mutex);
    return m_kept;
}

bool SectorCache::read(qint64 first, qint64 count, char *into)
{
    return read(first, count, into, first + count);
}

bool SectorCache::read(qint64 first, qint64 count, char *into, qint64 aheadTo)
{
    if (first < 0 || count <= 0 || first + count > sectors())
        return count == 0;
    const qint64 end = qBound(first + count, aheadTo, sectors());
    if (!fetch(first / kChunkSectors, (end - 1) / kChunkSectors))
        return false;
    // Copied out under the lock: every chunk of the request is there now, unless
    // a later request pushed it out meanwhile, which then reads it again.
    bool refetched = false;
    for (qint64 sector = first; sector < first + count;) {
        const qint64 chunk = sector / kChunkSectors;
        QByteArray bytes;
        {
            std::unique_lock lock(m_mutex);
            const auto it = m_chunks.find(chunk);
            if (it != m_chunks.end()) {
                bytes = it->second.bytes;
                m_uses.splice(m_uses.begin(), m_uses, it->second.use);
            }
        }
        if (bytes.isNull()) {
            // Pushed out before it could be copied (a budget smaller than the
            // request): read again, and straight from the disc if it is gone again.
            if (!refetched) {
                refetched = true;
                if (!fetch(chunk, chunk))
                    return false;
                continue;
            }
            const qint64 run = qMin(first + count, (chunk + 1) * kChunkSectors) - sector;
            if (!m_inner->read(sector, run, into + (sector - first) * kSectorSize))
                return false;
            sector += run;
            refetched = false;
            continue;
        }
        refetched = false;
        const qint64 offset = sector - chunk * kChunkSectors;
        const qint64 run = qMin(first + count - sector, qint64(bytes.size()) / kSectorSize - offset);
        if (run <= 0)
            return false;
        memcpy(into + (sector - first) * kSectorSize, bytes.constData() + offset * kSectorSize, size_t(run * kSectorSize));
        sector += run;
    }
    return true;
}

bool SectorCache::fetch(qint64 firstChunk, qint64 lastChunk)
{
    // The chunks this call reads itself, in runs, and those others are reading.
    std::vector<std::pair<qint64, qint64>> runs;
    std::vector<qint64> awaited;
    qint64 asked = -1; // where the first run began before a gap was added to it
    {
        std::unique_lock lock(m_mutex);
        for (qint64 chunk = firstChunk; chunk <= lastChunk; ++chunk) {
            if (m_chunks.count(chunk))
                continue;
            if (m_reading.count(chunk)) {
                awaited.push_back(chunk);
                continue;
            }
            m_reading.insert(chunk);
            if (!runs.empty() && runs.back().second == chunk)
                runs.back().second = chunk + 1;
            else
                runs.emplace_back(chunk, chunk + 1);
        }
        // A short gap after the head is read on the way rather than sought over, when
        // nothing of it is there or on its way.
        if (!runs.empty() && m_headChunk >= 0 && runs.front().first > m_headChunk
            && runs.front().first - m_headChunk <= kBridgeChunks) {
            bool free = true;
            for (qint64 chunk = m_headChunk; chunk < runs.front().first && free; ++chunk)
                free = !m_chunks.count(chunk) && !m_reading.count(chunk);
            if (free) {
                for (qint64 chunk = m_headChunk; chunk < runs.front().first; ++chunk)
                    m_reading.insert(chunk);
                asked = runs.front().first;
                runs.front().first = m_headChunk;
            }
        }
        if (!runs.empty())
            m_headChunk = runs.back().second;
    }
    bool ok = true;
    for (auto [begin, end] : runs) {
        qint64 firstSector = begin * kChunkSectors;
        qint64 sectorCount = qMin(end * kChunkSectors, sectors()) - firstSector;
        QByteArray bytes(sectorCount * kSectorSize, Qt::Uninitialized);
        bool read = ok && m_inner->read(firstSector, sectorCount, bytes.data());
        if (!read && ok && begin < asked) {
            // The gap could not be read (a damaged sector between two files): what
            // was asked for is read alone.
            {
                std::unique_lock lock(m_mutex);
                for (qint64 chunk = begin; chunk < asked; ++chunk)
                    m_reading.erase(chunk);
                m_arrived.notify_all();
            }
            begin = asked;
            firstSector = begin * kChunkSectors;
            sectorCount = qMin(end * kChunkSectors, sectors()) - firstSector;
            bytes.resize(sectorCount * kSectorSize);
            read = m_inner->read(firstSector, sectorCount, bytes.data());
        }
        ok = ok && read;
        std::unique_lock lock(m_mutex);
        for (qint64 chunk = begin; chunk < end; ++chunk) {
            m_reading.erase(chunk);
            if (read) {
                const qint64 offset = (chunk - begin) * kChunkSectors * kSectorSize;
                keep(chunk, bytes.mid(offset, qMin<qint64>(kChunkSectors * kSectorSize, bytes.size() - offset)));
            }
        }
        m_arrived.notify_all();
    }
    std::unique_lock lock(m_mutex);
    // What others were reading is there now, or was pushed out already, or their
    // read failed: copying out reads it again then.
    // A read that never ends is not waited for once the source is let go.
    for (const qint64 chunk : awaited) {
        while (m_reading.count(chunk)) {
            if (m_inner->abandoned())
                return false;
            m_arrived.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    return ok;
}

void SectorCache::keep(qint64 chunk, QByteArray bytes)
{
    if (const auto it = m_chunks.find(chunk); it != m_chunks.end()) {
        m_kept -= it->second.bytes.size();
        m_uses.erase(it->second.use);
        m_chunks.erase(it);
    }
    m_kept += bytes.size();
    m_uses.push_front(chunk);
    m_chunks[chunk] = Entry{std::move(bytes), m_uses.begin()};
    while (m_kept > m_budget && m_uses.size() > 1) {
        const auto it = m_chunks.find(m_uses.back());
        m_kept -= it->second.bytes.size();
        m_chunks.erase(it);
        m_uses.pop_back();
    }
}

} // namespace tuxelan
