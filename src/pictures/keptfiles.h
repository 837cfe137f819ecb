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
        static QMutex mutex;
        static QHash<QString, T> kept;
        constexpr int kMaxKept = 256; // far more than the disc holds; a bound all the same
        auto device = files.openRead(path);
        if (!device || device->size() > limit)
            return std::nullopt;
        const auto location = files.drives().locate(path);
        // A file of a directory disc may be replaced in place: its time tells.
        const auto *file = qobject_cast<const QFileDevice *>(device.get());
        const qint64 modified = file ? file->fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() : 0;
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(location && location->root ? location->root->identity() : 0)
                                .arg(path.toCaseFolded())
                                .arg(device->size())
                                .arg(modified);
        {
            QMutexLocker lock(&mutex);
            if (const auto it = kept.constFind(key); it != kept.constEnd())
                return *it;
        }
        const QByteArray bytes = device->read(device->size());
        if (bytes.size() != device->size())
            return std::nullopt;
        std::optional<T> value = decode(bytes);
        if (value) {
            QMutexLocker lock(&mutex);
            if (kept.size() < kMaxKept)
                kept.insert(key, *value);
        }
        return value;
    }
};

} // namespace tuxelan
