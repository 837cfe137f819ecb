#pragma once

#include "core/discroot.h"
#include "disc/readerrors.h"

#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

namespace tuxelan::testing {

// A drive whose chosen files fail as on a real machine: reading them fails with an
// I/O error (a scratched disc: the file is there, every read of it fails), or the
// first read of each opening takes two seconds (a drive spinning up, a network
// share). Everything else is passed on to the drive it wraps. The devices it hands
// out may be read from any thread.
class FaultyRoot : public DiscRoot {
public:
    enum class Fault { IoError, SlowRead };
    static constexpr int kSlowReadMs = 2000;

    explicit FaultyRoot(std::shared_ptr<DiscRoot> inner) : m_inner(std::move(inner)) {}

    // `path` as on the disc, "temp\map\song.jpg", any letter case.
    void inject(const QString &path, Fault fault) { m_faults.insert(key(path.split(QLatin1Char('\\'))), fault); }
    // How often `path` was opened.
    int opens(const QString &path) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_opens.value(key(path.split(QLatin1Char('\\'))));
    }
    // Slow reads under way now, and finished since the drive was made.
    int slowReadsUnderWay() const { return m_slowUnderWay; }
    int slowReadsDone() const { return m_slowDone; }

    QString describe() const override { return m_inner->describe(); }
    Presence probe(const QStringList &components) override { return m_inner->probe(components); }
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override
    {
        const QString name = key(components);
        {
            const QMutexLocker lock(&m_mutex);
            ++m_opens[name];
        }
        auto inner = m_inner->openRead(components);
        const auto fault = m_faults.constFind(name);
        if (!inner || fault == m_faults.constEnd())
            return inner;
        auto device = std::make_unique<Device>(std::move(inner), *fault, this, name);
        device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return device;
    }

private:
    class Device : public QIODevice {
    public:
        Device(std::unique_ptr<QIODevice> inner, Fault fault, FaultyRoot *root, QString name)
            : m_inner(std::move(inner)), m_fault(fault), m_root(root), m_name(std::move(name))
        {
        }
        bool isSequential() const override { return m_inner->isSequential(); }
        qint64 size() const override { return m_inner->size(); }

    protected:
        qint64 readData(char *data, qint64 maxSize) override
        {
            if (m_fault == Fault::IoError) {
                setErrorString(QStringLiteral("Input/output error"));
                ReadErrors::report(m_root->describe(), m_name);
                return -1;
            }
            if (!m_slept) {
                m_slept = true;
                ++m_root->m_slowUnderWay;
                QThread::msleep(kSlowReadMs);
                --m_root->m_slowUnderWay;
                ++m_root->m_slowDone;
            }
            if (!m_inner->isSequential() && !m_inner->seek(pos()))
                return -1;
            return m_inner->read(data, maxSize);
        }
        qint64 writeData(const char *, qint64) override { return -1; }

    private:
        std::unique_ptr<QIODevice> m_inner;
        Fault m_fault;
        FaultyRoot *m_root; // outlives its devices in the tests
        QString m_name;
        bool m_slept = false;
    };

    static QString key(const QStringList &components) { return components.join(QLatin1Char('/')).toCaseFolded(); }

    std::shared_ptr<DiscRoot> m_inner;
    QHash<QString, Fault> m_faults;
    mutable QMutex m_mutex;
    QHash<QString, int> m_opens;
    std::atomic<int> m_slowUnderWay = 0;
    std::atomic<int> m_slowDone = 0;
};

} // namespace tuxelan::testing
