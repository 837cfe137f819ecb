#pragma once

// The processes a process started that still run (for the tests and benchmarks: the
// program's decoding processes), from every thread's list of children in /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tuxelan::testing {

inline QStringList childProcesses(const QString &pid = QStringLiteral("self"))
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray &child : list.readAll().simplified().split(' '))
                if (!child.isEmpty())
                    children << QString::fromLatin1(child);
    }
    children.removeDuplicates();
    return children;
}

// The processes that run the decoding program among a process's children (a benchmark
// that starts its own X server and window manager has them among its children too),
// and the children of those: a zygote's, forked from it.
inline QStringList decodingProcesses(const QString &pid = QStringLiteral("self"))
{
    QStringList decoders;
    QStringList next = childProcesses(pid);
    while (!next.isEmpty()) {
        const QString child = next.takeFirst();
        QFile name(QStringLiteral("/proc/%1/comm").arg(child));
        if (decoders.contains(child) || !name.open(QIODevice::ReadOnly)
            || name.readAll().trimmed() != "tuxelan-decoder")
            continue;
        decoders << child;
        next << childProcesses(child);
    }
    return decoders;
}

} // namespace tuxelan::testing
