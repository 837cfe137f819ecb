#include "core/fileservices.h"

#include "core/drivemap.h"

namespace tuxelan {

Presence FileServices::exists(const QString &fullPath) const
{
    const auto location = m_drives.locate(fullPath);
    if (!location)
        return Presence::Absent;
    return location->root->probe(location->components);
}

std::unique_ptr<QIODevice> FileServices::openRead(const QString &fullPath) const
{
    const auto location = m_drives.locate(fullPath);
    if (!location)
        return nullptr;
    return location->root->openRead(location->components);
}

QByteArray FileServices::readAll(const QString &fullPath, qint64 limit, bool *ok) const
{
    if (ok)
        *ok = false;
    auto device = openRead(fullPath);
    if (!device)
        return {};
    if (device->size() > limit)
        return {};
    // read(n) sets aside n bytes before reading: ask for no more than the file has.
    QByteArray bytes = device->read(device->isSequential() ? limit : device->size());
    // A short read of a file whose size is known means the medium failed under us.
    if (!device->isSequential() && bytes.size() != device->size())
        return {};
    if (ok)
        *ok = true;
    return bytes;
}

bool FileServices::writeFile(const QString &fullPath, const QByteArray &bytes) const
{
    const auto location = m_drives.locate(fullPath);
    return location && location->root->writeFile(location->components, bytes);
}

bool FileServices::remove(const QString &fullPath) const
{
    const auto location = m_drives.locate(fullPath);
    return location && location->root->remove(location->components);
}

bool FileServices::copy(const QString &sourcePath, const QString &destinationPath) const
{
    bool ok = false;
    const QByteArray bytes = readAll(sourcePath, kReadLimit, &ok);
    return ok && writeFile(destinationPath, bytes);
}

} // namespace tuxelan
