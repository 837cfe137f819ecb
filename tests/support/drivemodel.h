#pragma once

// A model of an optical drive under a disc image: one head, a seek of 80 ms plus
// 70 ms times the distance over the disc's size, a steady transfer rate (3.6 MB/s at
// 24x, 1.2 MB/s at 8x), 2,048-byte sectors, and 1.5 s to spin up after 30 s without
// a read. Every read sleeps for its modelled time while holding the head, so what the
// program does meanwhile (painting, taking input, reading on other threads) is its
// real behaviour; a virtual clock would hide exactly that. It notes each read, so that
// a step of a walk can be set against the drive's lower bound for the same sectors.

#include "disc/imageroot.h"
#include "disc/sectorsource.h"

#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tuxelan::testing {

class DriveModel : public SectorSource {
public:
    static constexpr double k24x = 3.6e6; // bytes per second
    static constexpr double k8x = 1.2e6;
    static constexpr double kSeekBase = 0.080;
    static constexpr double kSeekSpan = 0.070;
    static constexpr double kSpinUp = 1.5;
    static constexpr double kIdleBeforeSpinDown = 30.0;

    using Clock = std::chrono::steady_clock;

    struct Read {
        qint64 first = 0;
        qint64 count = 0;
        bool seek = false;
        bool spinUp = false;
        Clock::time_point start, end;
    };

    // What a stretch of reads did, and what the drive could have done for it.
    struct Figures {
        int reads = 0;
        int seeks = 0;
        qint64 served = 0;   // bytes
        qint64 fresh = 0;    // bytes of sectors never served before in the run
        qint64 again = 0;    // bytes of sectors served before
        double busy = 0;     // seconds the drive spent on them
        double lowerBound = 0; // seconds to read the fresh sectors once, in ascending order
    };

    DriveModel(std::shared_ptr<SectorSource> inner, double bytesPerSecond)
        : m_inner(std::move(inner)), m_rate(bytesPerSecond), m_lastEnd(Clock::now())
    {
    }

    // Opens `imagePath` as the program does, its sectors read through a model.
    static std::shared_ptr<ImageRoot> openImage(const QString &imagePath, double bytesPerSecond,
                                                std::shared_ptr<DriveModel> *model, QString *error = nullptr,
                                                bool sleeping = true)
    {
        return ImageRoot::open(imagePath, error, [&](std::shared_ptr<SectorSource> file) {
            *model = std::make_shared<DriveModel>(std::move(file), bytesPerSecond);
            (*model)->setSleeping(sleeping);
            return *model;
        });
    }

    qint64 sectors() const override { return m_inner->sectors(); }

    // Without sleeping, the model only notes the reads and what they would have
    // cost: for tests of what is read, in what order.
    void setSleeping(bool sleeping) { m_sleeping = sleeping; }

    bool read(qint64 first, qint64 count, char *into) override
    {
        QMutexLocker head(&m_head);
        while (m_stalled)
            m_unstalled.wait(&m_head);
        const Clock::time_point start = Clock::now();
        Read read{first, count, first != m_position, false, start, start};
        double cost = transfer(count);
        if (m_sleeping && std::chrono::duration<double>(start - m_lastEnd).count() >= kIdleBeforeSpinDown) {
            read.spinUp = true;
            cost += kSpinUp;
        }
        if (read.seek)
            cost += seek(m_position, first);
        const bool ok = m_inner->read(first, count, into);
        read.end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cost));
        if (m_sleeping)
            std::this_thread::sleep_until(read.end);
        m_position = first + count;
        m_lastEnd = Clock::now();
        m_log.push_back(read);
        return ok;
    }

    // While stalled, every read waits, as on a drive that does not answer.
    void setStalled(bool stalled)
    {
        QMutexLocker head(&m_head);
        m_stalled = stalled;
        m_unstalled.wakeAll();
    }

    int readCount() const
    {
        QMutexLocker head(&m_head);
        return int(m_log.size());
    }
    std::vector<Read> log() const
    {
        QMutexLocker head(&m_head);
        return m_log;
    }

    // The figures of reads [from, to) of the log.
    Figures figures(int from, int to) const
    {
        const std::vector<Read> reads = log();
        to = qMin<int>(to, int(reads.size()));
        std::vector<bool> served(size_t(qMax<qint64>(sectors(), 1)), false);
        qint64 position = 0;
        for (int i = 0; i < from; ++i) {
            mark(served, reads[size_t(i)]);
            position = reads[size_t(i)].first + reads[size_t(i)].count;
        }
        Figures figures;
        std::vector<qint64> fresh;
        bool spunUp = false;
        for (int i = from; i < to; ++i) {
            const Read &read = reads[size_t(i)];
            ++figures.reads;
            figures.seeks += read.seek ? 1 : 0;
            spunUp = spunUp || read.spinUp;
            figures.served += read.count * kSectorSize;
            figures.busy += std::chrono::duration<double>(read.end - read.start).count();
            for (qint64 s = read.first; s < read.first + read.count && s < qint64(served.size()); ++s) {
                if (served[size_t(s)]) {
                    figures.again += kSectorSize;
                } else {
                    served[size_t(s)] = true;
                    fresh.push_back(s);
                }
            }
        }
        figures.fresh = qint64(fresh.size()) * kSectorSize;
        figures.lowerBound = (spunUp ? kSpinUp : 0) + ascendingCost(std::move(fresh), position);
        return figures;
    }
    Figures figures() const { return figures(0, readCount()); }

    double transfer(qint64 count) const { return double(count * kSectorSize) / m_rate; }
    double seek(qint64 from, qint64 to) const
    {
        return kSeekBase + kSeekSpan * double(qAbs(to - from)) / double(qMax<qint64>(sectors(), 1));
    }

private:
    static void mark(std::vector<bool> &served, const Read &read)
    {
        for (qint64 s = read.first; s < read.first + read.count && s < qint64(served.size()); ++s)
            served[size_t(s)] = true;
    }

    // Reading `sectors` once, in ascending order from `position`: a gap is read
    // through where that is quicker than seeking over it.
    double ascendingCost(std::vector<qint64> sectors, qint64 position) const
    {
        std::sort(sectors.begin(), sectors.end());
        double cost = 0;
        for (const qint64 sector : sectors) {
            if (sector != position) {
                const qint64 gap = sector - position;
                cost += gap > 0 ? qMin(seek(position, sector), transfer(gap)) : seek(position, sector);
            }
            cost += transfer(1);
            position = sector + 1;
        }
        return cost;
    }

    std::shared_ptr<SectorSource> m_inner;
    double m_rate;
    mutable QMutex m_head;
    QWaitCondition m_unstalled;
    bool m_stalled = false;
    bool m_sleeping = true;
    qint64 m_position = 0;
    Clock::time_point m_lastEnd;
    std::vector<Read> m_log;
};

} // namespace tuxelan::testing
