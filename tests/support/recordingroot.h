#pragma once

#include "core/discroot.h"

#include <QStringList>

#include <memory>

namespace tuxelan::testing {

// Wraps a drive and notes every file that is opened on it, as asked for
// (components joined with backslashes), so a test can check what screens load.
class RecordingRoot : public DiscRoot {
public:
    explicit RecordingRoot(std::shared_ptr<DiscRoot> inner) : m_inner(std::move(inner)) {}

    QString describe() const override { return m_inner->describe(); }
    Presence probe(const QStringList &components) override { return m_inner->probe(components); }
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override
    {
        m_opened.append(components.join(QLatin1Char('\\')));
        return m_inner->openRead(components);
    }
    bool writeFile(const QStringList &components, const QByteArray &bytes) override
    {
        return m_inner->writeFile(components, bytes);
    }
    bool remove(const QStringList &components) override { return m_inner->remove(components); }

    const QStringList &opened() const { return m_opened; }
    void clear() { m_opened.clear(); }

private:
    std::shared_ptr<DiscRoot> m_inner;
    QStringList m_opened;
};

} // namespace tuxelan::testing
