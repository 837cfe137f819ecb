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

namespace {

std::vector<bool> writeDescrambled(const FileServices &files, ScrambleKey key, std::optional<QByteArray> bytes,
                                   const QStringList &destinations)
{
    if (bytes)
        applyScrambleMasks(*bytes, key);
    std::vector<bool> written;
    for (const QString &destination : destinations) {
        const bool ok = bytes && files.writeFile(destination, *bytes);
        if (!ok)
            files.remove(destination);
        written.push_back(ok);
    }
    return written;
}

} // namespace

bool Descrambler::DescrambleRead(std::optional<QByteArray> bytes, const QString &destination) const
{
    return writeDescrambled(m_files, key(), std::move(bytes), {destination}).front();
}

Descrambler::Writer Descrambler::writerInto(QStringList destinations) const
{
    return [&files = m_files, key = key(), destinations = std::move(destinations)](std::optional<QByteArray> bytes) {
        return writeDescrambled(files, key, std::move(bytes), destinations);
    };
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
