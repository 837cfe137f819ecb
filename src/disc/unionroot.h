#pragma once

#include "core/discroot.h"

#include <memory>
#include <vector>

namespace tuxelan {

// Several discs as one drive: a lookup finds a path on the first disc that has
// it. With both discs of the course on one letter, every chapter is there and the
// chapter marker tests simply pass.
class UnionRoot : public DiscRoot {
public:
    explicit UnionRoot(std::vector<std::shared_ptr<DiscRoot>> members) : m_members(std::move(members)) {}

    QString describe() const override;
    QStringList hostPaths() const override;
    // Present on the first member that has the path; Unreadable only when a member
    // fails before any has it.
    Presence probe(const QStringList &components) override;
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override;

    const std::vector<std::shared_ptr<DiscRoot>> &members() const { return m_members; }

private:
    std::vector<std::shared_ptr<DiscRoot>> m_members;
};

} // namespace tuxelan
