#pragma once

#include "core/drivemap.h"
#include "core/fileservices.h"

#include <QDateTime>
#include <QFileDevice>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

namespace tuxelan {

// Small files that every screen uses (the cursors, the button pictures of
// temp\menu), kept decoded once read, so that a screen neither reads nor decodes
// them again. Each is known by its drive, its path and its size: another disc on the
// same letter, or a file that changed, is read afresh.
class KeptFiles {
public:
    // Whether `path` is one of the files kept: a cursor, or a picture of temp\menu.
    static bool isKept(const QString &path)
    {
        return path.endsWith(QLatin1String(".cur"), Qt::CaseInsensitive)
               || path.contains(QLatin1String("\\temp\\menu\\"), Qt::CaseInsensitive);
    }

    // What `decode` made of the file at `path` when it was read first, or what it
    // makes of it now (kept then, unless it gave nothing); nullopt when the file
    // cannot be read.
    template <typename T>
    static std::optional<T> decoded(const FileServices &files, const QString &path, qint64 limit,
                                    const std::function<std::optional<T>(const QByteArray &)> &decode)
    {
        auto device = files.openRead(path);
        if (!device || device->size() > limit)
            return std::nullopt;
        const QString key = keyOf(files, path, *device);
        if (std::optional<T> value = lookUp<T>(key))
            return value;
        const QByteArray bytes = device->read(device->size());
        if (bytes.size() != device->size())
            return std::nullopt;
        std::optional<T> value = decode(bytes);
        if (value)
            keep(key, *value);
        return value;
    }

    // What is kept of `path` as it is now, without reading it; the key to keep it
    // by in *key, and the file, opened, in *device.
    template <typename T>
    static std::optional<T> find(const FileServices &files, const QString &path, QString *key,
                                 std::unique_ptr<QIODevice> *device)
    {
        *device = files.openRead(path);
        if (!*device)
            return std::nullopt;
        *key = keyOf(files, path, **device);
        return lookUp<T>(*key);
    }

    template <typename T>
    static void keep(const QString &key, const T &value)
    {
        constexpr int kMaxKept = 256; // far more than the disc holds; a bound all the same
        QMutexLocker lock(&mutex());
        auto &kept = store<T>();
        if (kept.size() < kMaxKept)
            kept.insert(key, value);
    }

private:
    static QMutex &mutex()
    {
        static QMutex kept;
        return kept;
    }
    template <typename T>
    static QHash<QString, T> &store()
    {
        static QHash<QString, T> kept;
        return kept;
    }
    template <typename T>
    static std::optional<T> lookUp(const QString &key)
    {
        QMutexLocker lock(&mutex());
        const auto &kept = store<T>();
        if (const auto it = kept.constFind(key); it != kept.constEnd())
            return *it;
        return std::nullopt;
    }
    static QString keyOf(const FileServices &files, const QString &path, const QIODevice &device)
    {
        const auto location = files.drives().locate(path);
        // A file of a directory disc may be replaced in place: its time tells.
        const auto *file = qobject_cast<const QFileDevice *>(&device);
        const qint64 modified = file ? file->fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() : 0;
        return QStringLiteral("%1|%2|%3|%4")
            .arg(location && location->root ? location->root->identity() : 0)
            .arg(path.toCaseFolded())
            .arg(device.size())
            .arg(modified);
    }
};

} // namespace tuxelan
