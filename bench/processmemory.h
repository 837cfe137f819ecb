#pragma once

// Where a process's resident memory goes: its status figures (VmRSS, VmHWM) and a
// breakdown of /proc/PID/smaps by kind of mapping, so that a benchmark can print the
// program and the minimal Qt window side by side.

#include "support/childprocesses.h"

#include <QByteArray>
#include <QFile>
#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace bench {

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM", "Threads"), or -1.
inline long statusField(const QString &pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A field of /proc/PID/smaps_rollup in kB, or -1.
inline long rollupField(const QString &pid, const char *field)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A page of a file or of a memory file: the file (its device and inode, as
// /proc/PID/maps names them) and the page's place in it.
struct FilePage {
    QByteArray device;
    quint64 inode = 0;
    quint64 page = 0;
    bool operator==(const FilePage &) const = default;
};

inline size_t qHash(const FilePage &page, size_t seed = 0)
{
    return qHashMulti(seed, page.device, page.inode, page.page);
}

// The pages of files and memory files a process has resident, each once however many
// of its mappings hold it (from /proc/PID/pagemap: the page is present, and is the
// file's own, not a copy the process wrote); none when they cannot be read.
inline QSet<FilePage> residentFilePages(const QString &pid)
{
    QSet<FilePage> pages;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!maps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return pages;
    const quint64 pageSize = quint64(::sysconf(_SC_PAGESIZE));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const quint64 inode = fields.value(4).toULongLong();
        if (fields.size() < 5 || inode == 0)
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 start = range.value(0).toULongLong(nullptr, 16);
        const quint64 end = range.value(1).toULongLong(nullptr, 16);
        const quint64 first = fields[2].toULongLong(nullptr, 16) / pageSize;
        if (end <= start || !pagemap.seek(qint64(start / pageSize * 8)))
            continue;
        const QByteArray entries = pagemap.read(qint64((end - start) / pageSize * 8));
        for (qsizetype i = 0; i + 8 <= entries.size(); i += 8) {
            quint64 entry = 0;
            std::memcpy(&entry, entries.constData() + i, 8);
            if ((entry >> 63 & 1) != 0 && (entry >> 61 & 1) != 0)
                pages.insert({fields[3], inode, first + quint64(i / 8)});
        }
    }
    return pages;
}

// What a process and the decoding processes it started hold together, in kB, each
// page once: its resident memory; each decoding process's anonymous pages (its heap,
// stacks, the pages it wrote) by its proportional share, so that a page a zygote wrote
// before it forked its children (its libraries' relocations, what loading them
// allocated), shared by them until they write it in turn, counts once in all (none is
// shared with the program); and the pages of files and memory files that a decoding
// process has resident and the program has not (the decoding program, the libraries
// only it uses), each once. At the main menu this came to the number of distinct
// physical pages they map (read as root from pagemap), to the tenth of a MB. `count`
// gets how many processes that is.
inline long familyKb(const QString &pid, int *count = nullptr)
{
    long total = statusField(pid, "VmRSS");
    if (total < 0)
        return -1;
    const QSet<FilePage> program = residentFilePages(pid);
    QSet<FilePage> beyond;
    int processes = 1;
    for (const QString &child : tuxelan::testing::decodingProcesses(pid)) {
        const long anonymous = rollupField(child, "Pss_Anon");
        if (anonymous < 0)
            continue;
        total += anonymous;
        ++processes;
        for (const FilePage &page : residentFilePages(child))
            if (!program.contains(page))
                beyond.insert(page);
    }
    if (count)
        *count = processes;
    return total + long(beyond.size()) * ::sysconf(_SC_PAGESIZE) / 1024;
}

inline double mb(long kb)
{
    return double(kb) / 1024.0;
}

struct Mapping {
    quint64 start = 0, end = 0;
    QByteArray perms, name;
    long rss = 0, privateDirty = 0;
    long sizeKb() const { return long((end - start) / 1024); }
};

inline std::vector<Mapping> readSmaps(const QString &pid)
{
    std::vector<Mapping> maps;
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return maps;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        const int dash = line.indexOf('-');
        // A mapping's header starts with its address range; a field line with "Name:".
        if (dash > 0 && (colon < 0 || dash < colon)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            const QList<QByteArray> range = fields.value(0).split('-');
            Mapping mapping;
            mapping.start = range.value(0).toULongLong(nullptr, 16);
            mapping.end = range.value(1).toULongLong(nullptr, 16);
            mapping.perms = fields.value(1);
            // The path is what follows the fifth field and may hold spaces.
            int at = 0;
            for (int field = 0; field < 5 && at < line.size(); ++field) {
                while (at < line.size() && line.at(at) != ' ')
                    ++at;
                while (at < line.size() && line.at(at) == ' ')
                    ++at;
            }
            mapping.name = line.mid(at).trimmed();
            maps.push_back(mapping);
        } else if (!maps.empty() && colon > 0) {
            const QByteArray key = line.left(colon);
            const long kb = line.mid(colon + 1).trimmed().split(' ').value(0).toLong();
            if (key == "Rss")
                maps.back().rss = kb;
            else if (key == "Private_Dirty")
                maps.back().privateDirty = kb;
        }
    }
    return maps;
}

inline bool isLibrary(const QByteArray &name)
{
    return name.startsWith('/') && (name.contains(".so") || name.endsWith(".so"));
}

inline bool isFfmpegLibrary(const QByteArray &name)
{
    const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
    return base.startsWith("libavcodec") || base.startsWith("libavformat") || base.startsWith("libavutil")
           || base.startsWith("libswscale") || base.startsWith("libswresample");
}

// A process's resident memory by kind, in kB.
struct MemoryBreakdown {
    long total = 0;
    long program = 0;          // the executable and the media module
    long qtLibraries = 0;      // libQt6*, with their plugins
    long ffmpegLibraries = 0;  // libavcodec, libavformat, libavutil, libswscale, libswresample
    long otherLibraries = 0;   // every other shared object
    long librariesDirty = 0;   // of all the above: written pages (relocations, data)
    int libraryCount = 0;
    long heap = 0;             // the main malloc heap
    long arenas = 0;           // the other threads' malloc arenas
    int arenaCount = 0;
    long stacks = 0;           // the main stack and the threads' stacks
    int stackCount = 0;
    long sharedImages = 0;     // memory shared with the X server (window backing store)
    long fonts = 0;            // font files and font caches
    long otherAnonymous = 0;   // large allocations (pictures, decoder buffers), caches
    long otherFiles = 0;       // locales and the like
    QSet<QByteArray> libraries;
};

inline MemoryBreakdown breakDown(const std::vector<Mapping> &maps)
{
    MemoryBreakdown b;
    for (size_t i = 0; i < maps.size(); ++i) {
        const Mapping &m = maps[i];
        b.total += m.rss;
        const QByteArray &name = m.name;
        if (isLibrary(name)) {
            if (!b.libraries.contains(name)) {
                b.libraries.insert(name);
                ++b.libraryCount;
            }
            b.librariesDirty += m.privateDirty;
            const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
            if (base.startsWith("tuxelan"))
                b.program += m.rss;
            else if (base.startsWith("libQt6") || name.contains("/qt6/plugins/"))
                b.qtLibraries += m.rss;
            else if (isFfmpegLibrary(name))
                b.ffmpegLibraries += m.rss;
            else
                b.otherLibraries += m.rss;
        } else if (name == "[heap]") {
            b.heap += m.rss;
        } else if (name.startsWith("[stack")) {
            b.stacks += m.rss;
            ++b.stackCount;
        } else if (name.isEmpty() && m.perms.startsWith("rw")) {
            const bool guardBelow = i > 0 && maps[i - 1].end == m.start && maps[i - 1].perms.startsWith("---")
                                    && maps[i - 1].name.isEmpty();
            const bool reserveAbove = i + 1 < maps.size() && maps[i + 1].start == m.end
                                      && maps[i + 1].perms.startsWith("---") && maps[i + 1].name.isEmpty();
            // glibc's arenas are 64 MB-aligned reservations made writable from the start;
            // thread stacks are writable mappings with a guard page below them.
            if (m.start % (64ull << 20) == 0 && (reserveAbove || m.sizeKb() == 64 * 1024)) {
                b.arenas += m.rss;
                ++b.arenaCount;
            } else if (guardBelow && maps[i - 1].sizeKb() <= 64 && m.sizeKb() >= 256) {
                b.stacks += m.rss;
                ++b.stackCount;
            } else {
                b.otherAnonymous += m.rss;
            }
        } else if (name.isEmpty()) {
            b.otherAnonymous += m.rss;
        } else if (name.startsWith("/memfd:") || name.startsWith("/SYSV") || name.startsWith("/dev/shm")) {
            b.sharedImages += m.rss;
        } else if (name.contains("fontconfig") || name.endsWith(".ttf") || name.endsWith(".otf")
                   || name.endsWith(".pcf") || name.endsWith(".pfb")) {
            b.fonts += m.rss;
        } else if (name.startsWith("/") && (name.endsWith("/tuxelan") || name.contains("/bench_"))) {
            b.program += m.rss;
        } else {
            b.otherFiles += m.rss;
        }
    }
    return b;
}

// The libraries `b` has resident that `reference` has not, and their share in kB.
inline long extraLibraries(const std::vector<Mapping> &maps, const MemoryBreakdown &reference, int *count)
{
    QSet<QByteArray> names;
    long kb = 0;
    for (const Mapping &m : maps) {
        if (!isLibrary(m.name) || reference.libraries.contains(m.name))
            continue;
        const QByteArray base = m.name.mid(m.name.lastIndexOf('/') + 1);
        if (base.startsWith("tuxelan"))
            continue;
        names.insert(m.name);
        kb += m.rss;
    }
    if (count)
        *count = names.size();
    return kb;
}

inline void printBreakdown(const char *label, const MemoryBreakdown &b)
{
    std::printf("    %-24s %6.1f MB: libraries %.1f (%d: Qt %.1f, FFmpeg %.1f, other %.1f; written %.1f),"
                " program %.1f, heap %.1f, arenas %.1f (%d), stacks %.1f (%d), X images %.1f, fonts %.1f,"
                " other anonymous %.1f, other files %.1f\n",
                label, mb(b.total), mb(b.qtLibraries + b.ffmpegLibraries + b.otherLibraries), b.libraryCount,
                mb(b.qtLibraries), mb(b.ffmpegLibraries), mb(b.otherLibraries), mb(b.librariesDirty), mb(b.program),
                mb(b.heap), mb(b.arenas), b.arenaCount, mb(b.stacks), b.stackCount, mb(b.sharedImages), mb(b.fonts),
                mb(b.otherAnonymous), mb(b.otherFiles));
}

} // namespace bench
