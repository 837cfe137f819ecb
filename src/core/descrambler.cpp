#include "core/descrambler.h"

#include "core/fileservices.h"

#include <QImage>

namespace tuxelan {

bool Descrambler::DescrambleFile(const QString &source, const QString &destination) const
{
    bool ok = false;
    QByteArray bytes = m_files.readAll(source, FileServices::kReadLimit, &ok);
    if (ok) {
        applyScrambleMasks(bytes, m_key);
        if (m_files.writeFile(destination, bytes))
            return true;
    }
    m_files.remove(destination);
    return false;
}

ScrambleKey Descrambler::inferKey(const QStringList &candidates) const
{
    for (const QString &path : candidates) {
        bool ok = false;
        QByteArray bytes = m_files.readAll(path, FileServices::kReadLimit, &ok);
        if (!ok)
            continue;
        const ScrambleKey key = inferScrambleKey(bytes, bytes.size());
        if (key == 0)
            continue;
        // The header alone leaves a small chance of a wrong guess; a picture that
        // decodes with the key settles it.
        applyScrambleMasks(bytes, key);
        if (!QImage::fromData(bytes).isNull())
            return key;
    }
    return 0;
}

} // namespace tuxelan
