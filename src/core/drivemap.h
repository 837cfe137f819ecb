#pragma once

#include "core/discroot.h"

#include <QChar>
#include <QList>

#include <map>
#include <memory>
#include <optional>

namespace tuxelan {

// Which root each drive letter c..z stands for, and how a full path such as
// "d:\temp\map\song.jpg" becomes a root and its components.
class DriveMap {
public:
    struct Location {
        DiscRoot *root = nullptr;
        QStringList components;
    };

    static bool isDriveLetter(QChar letter);

    // Maps `letter` (c..z, either case) to `root`, replacing an earlier mapping.
    void map(QChar letter, std::shared_ptr<DiscRoot> root);
    bool isMapped(QChar letter) const;
    DiscRoot *root(QChar letter) const;
    // Mapped letters in ascending order.
    QList<QChar> letters() const;
    // The first letter from `from` on that is not mapped yet, or a null QChar.
    QChar firstFree(QChar from) const;

    // Splits "x:\a\b" into the root of x and {"a", "b"}. Separators are "\" (and
    // "/" for convenience). Paths that name no mapped drive, or that contain
    // empty, "." or ".." components, locate nothing.
    std::optional<Location> locate(const QString &fullPath) const;

private:
    std::map<char16_t, std::shared_ptr<DiscRoot>> m_roots;
};

} // namespace tuxelan
