/*
 * Answers for several discs by asking them in the order they were given, so a path on an earlier
 * disc hides the same path on a later one.
 */
#include "disc/unionroot.h"

#include <QStringList>

namespace tuxelan {

QString UnionRoot::describe() const
{
    QStringList parts;
    for (const auto &member : m_members)
        parts.append(member->describe());
    return parts.join(QLatin1String(" + "));
}

QStringList UnionRoot::hostPaths() const
{
    QStringList paths;
    for (const auto &member : m_members)
        paths.append(member->hostPaths());
    return paths;
}

Presence UnionRoot::probe(const QStringList &components)
{
    for (const auto &member : m_members) {
        // Only Absent lets the search go on; a disc that cannot be read ends it, since it might
        // have held the path.
        switch (member->probe(components)) {
        case Presence::Present:
            return Presence::Present;
        case Presence::Unreadable:
            return Presence::Unreadable;
        case Presence::Absent:
            break;
        }
    }
    return Presence::Absent;
}

std::unique_ptr<QIODevice> UnionRoot::openRead(const QStringList &components)
{
    // Each disc is probed first, and the first that has the path opens it, even if that yields
    // nullptr.
    for (const auto &member : m_members)
        if (member->probe(components) == Presence::Present)
            return member->openRead(components);
    return nullptr;
}

} // namespace tuxelan
