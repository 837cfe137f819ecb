#pragma once

// A private X server (Xvfb, 1024x768) for the benchmarks that start programs on a
// real window system.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace bench {

// A private X server on the first free display from :90 on; stopped with the object.
class VirtualDisplay {
public:
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int display = 90; display < 140; ++display) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            QDeadlineTimer ready(5000);
            while (!QFile::exists(socket) && m_server.state() != QProcess::NotRunning && !ready.hasExpired())
                m_server.waitForFinished(20);
            if (QFile::exists(socket) && m_server.state() == QProcess::Running) {
                m_name = QStringLiteral(":%1").arg(display);
                return true;
            }
            m_server.kill();
            m_server.waitForFinished();
        }
        return false;
    }
    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished();
        }
    }
    const QString &name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace bench
