/*
 * Stands in for a disc in tests, keeping file contents in a hash and noting what the code under
 * test asks of it. Tests name files by backslash-separated paths while the DiscRoot overrides take
 * component lists; key() brings both to the same entry. Opens and removals are noted before their
 * outcome is known, so failed attempts are listed too.
 */
#pragma once

#include "core/discroot.h"

#include <QBuffer>
#include <QHash>
#include <QStringList>

#include <functional>

namespace tuxelan::testing {

// An in-memory drive: files by case-folded path, and a switch that makes every
// existence test fail as an unreadable medium does.
class FakeRoot : public DiscRoot {
public:
    explicit FakeRoot(QString name = QStringLiteral("fake")) : m_name(std::move(name)) {}

    void add(const QString &path, const QByteArray &bytes = QByteArrayLiteral("x"))
    {
        m_files.insert(key(path.split(QLatin1Char('\\'))), bytes);
    }
    void setUnreadable(bool unreadable) { m_unreadable = unreadable; }
    int probes() const { return m_probes; }
    // An absent file gives an empty array, just as an empty file does; contains() tells them
    // apart.
    QByteArray contents(const QString &path) const { return m_files.value(key(path.split(QLatin1Char('\\')))); }

    QString describe() const override { return m_name; }
    Presence probe(const QStringList &components) override
    {
        ++m_probes;
        if (m_unreadable)
            return Presence::Unreadable;
        return m_files.contains(key(components)) ? Presence::Present : Presence::Absent;
    }
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override
    {
        m_opened.append(components.join(QLatin1Char('\\')));
        // Runs before the lookup, so a hook that adds the file or calls setUnreadable() decides
        // the outcome of this same open.
        if (onOpen)
            onOpen(components.join(QLatin1Char('\\')));
        if (m_unreadable || !m_files.contains(key(components)))
            return nullptr;
        auto buffer = std::make_unique<QBuffer>();
        // Named after the file, so that a player can tell which medium it was given.
        buffer->setObjectName(components.join(QLatin1Char('\\')));
        buffer->setData(m_files.value(key(components)));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    bool writeFile(const QStringList &components, const QByteArray &bytes) override
    {
        // The unreadable switch is not consulted here or in remove(); it affects only probe() and
        // openRead().
        m_files.insert(key(components), bytes);
        return true;
    }
    bool remove(const QStringList &components) override
    {
        m_removed.append(components.join(QLatin1Char('\\')));
        if (onRemove)
            onRemove(components.join(QLatin1Char('\\')));
        return m_files.remove(key(components)) > 0;
    }
    bool contains(const QString &path) const { return m_files.contains(key(path.split(QLatin1Char('\\')))); }

    // Paths opened and removed, in order, as asked for.
    QStringList opened() const { return m_opened; }
    QStringList removed() const { return m_removed; }
    std::function<void(const QString &path)> onOpen;
    std::function<void(const QString &path)> onRemove;

private:
    // The components Temp and Map.TXT give "temp/map.txt", so letter case never separates two
    // entries.
    static QString key(const QStringList &components) { return components.join(QLatin1Char('/')).toCaseFolded(); }

    QString m_name;
    QHash<QString, QByteArray> m_files;
    bool m_unreadable = false;
    int m_probes = 0;
    QStringList m_opened;
    QStringList m_removed;
};

} // namespace tuxelan::testing
