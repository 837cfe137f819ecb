#include "core/descrambler.h"

#include "core/fileservices.h"

#include <QImage>

#include <utility>

namespace tuxelan {

ScrambleKey Descrambler::key() const
{
    if (!m_pending.isEmpty()) {
        const ScrambleKey inferred = inferKey(std::exchange(m_pending, {}));
        if (inferred != 0) {
            m_key = inferred;
            if (m_inferred)
                m_inferred(inferred);
        }
        m_inferred = {};
    }
    return m_key;
}

void Descrambler::inferKeyWhenNeeded(QStringList candidates, std::function<void(ScrambleKey)> inferred)
{
    m_pending = std::move(candidates);
    m_inferred = std::move(inferred);
}

bool Descrambler::DescrambleFile(const QString &source, const QString &destination) const
{
    bool ok = false;
    QByteArray bytes = m_files.readAll(source, FileServices::kReadLimit, &ok);
    return DescrambleRead(ok ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt, destination);
}

bool Descrambler::DescrambleRead(std::optional<QByteArray> bytes, const QString &destination) const
{
    if (bytes) {
        applyScrambleMasks(*bytes, key());
        if (m_files.writeFile(destination, *bytes))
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
