#include "core/drivemap.h"

namespace tuxelan {

bool DriveMap::isDriveLetter(QChar letter)
{
    const QChar lower = letter.toLower();
    return lower >= QLatin1Char('c') && lower <= QLatin1Char('z');
}

void DriveMap::map(QChar letter, std::shared_ptr<DiscRoot> root)
{
    if (!isDriveLetter(letter) || !root)
        return;
    m_roots[letter.toLower().unicode()] = std::move(root);
}

bool DriveMap::isMapped(QChar letter) const
{
    return m_roots.count(letter.toLower().unicode()) != 0;
}

DiscRoot *DriveMap::root(QChar letter) const
{
    const auto it = m_roots.find(letter.toLower().unicode());
    return it == m_roots.end() ? nullptr : it->second.get();
}

QList<QChar> DriveMap::letters() const
{
    QList<QChar> result;
    for (const auto &entry : m_roots)
        result.append(QChar(entry.first));
    return result;
}

QChar DriveMap::firstFree(QChar from) const
{
    for (char16_t c = from.toLower().unicode(); c <= u'z'; ++c)
        if (!isMapped(QChar(c)))
            return QChar(c);
    return {};
}

std::optional<DriveMap::Location> DriveMap::locate(const QString &fullPath) const
{
    if (fullPath.size() < 3 || fullPath.at(1) != QLatin1Char(':'))
        return std::nullopt;
    DiscRoot *drive = root(fullPath.at(0));
    if (!drive)
        return std::nullopt;
    QString rest = fullPath.mid(2);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!rest.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    QStringList components = rest.mid(1).split(QLatin1Char('\\'));
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return std::nullopt;
    }
    return Location{drive, components};
}

} // namespace tuxelan
