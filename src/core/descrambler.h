#pragma once

#include "core/scramble.h"

#include <QString>
#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tuxelan {

class FileServices;

// Turns the disc's scrambled pictures into working files on drive c: that can be
// loaded like any picture, and finds out which key the disc was scrambled with.
// Used from the user-interface thread only, but for the writers it hands out.
class Descrambler {
public:
    Descrambler(const FileServices &files, ScrambleKey key = kDefaultScrambleKey)
        : m_files(files), m_key(key) {}

    // The key, once a pending inference (see inferKeyWhenNeeded) has run.
    ScrambleKey key() const;
    // Sets the key; a pending inference is dropped.
    void setKey(ScrambleKey key)
    {
        m_key = key;
        m_pending.clear();
    }
    // Infers the key from `candidates` (see inferKey) the first time the key is
    // needed, and keeps the current key when none descrambles into a picture.
    // `inferred` is told the key found. Reading and decoding a candidate takes a
    // few milliseconds that need not come before the first screen.
    void inferKeyWhenNeeded(QStringList candidates, std::function<void(ScrambleKey)> inferred = {});

    // Copies `source` over `destination` with the scrambling undone. The working
    // file is replaced as a whole. When the source cannot be read or the result
    // cannot be written, the destination is removed instead, so that a viewer
    // never shows a stale picture of an earlier item. Returns whether the
    // destination now holds `source`: false also when a drive that cannot be
    // written kept an earlier working file.
    bool DescrambleFile(const QString &source, const QString &destination) const;
    // The same for a file read already; nullopt when it could not be read.
    bool DescrambleRead(std::optional<QByteArray> bytes, const QString &destination) const;
    // DescrambleRead for a file that is read on another thread: the key is taken now,
    // and the function, which may run on any thread, descrambles the bytes once into
    // each of `destinations` (nullopt: the file could not be read) and says, file by
    // file, whether it now holds them.
    using Writer = std::function<std::vector<bool>(std::optional<QByteArray> bytes)>;
    Writer writerInto(QStringList destinations) const;

    // Infers the disc's key from the first of `candidates` (full paths of scrambled
    // files) that descrambles into a picture. Returns 0 when none does.
    ScrambleKey inferKey(const QStringList &candidates) const;

private:
    const FileServices &m_files;
    mutable ScrambleKey m_key;
    mutable QStringList m_pending;
    mutable std::function<void(ScrambleKey)> m_inferred;
};

} // namespace tuxelan
