/*
 * Runs a dbus-daemon for one test: start() writes its configuration into the temporary directory,
 * launches it and reads the address it prints, and the destructor ends it.
 */
#include "support/sessionbus.h"

#include <QFile>
#include <QStandardPaths>

namespace tuxelan::testing {

SessionBus::~SessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        // Waits for the end so that the daemon is gone before the directory with its socket is
        // removed.
        m_daemon.waitForFinished(5000);
    }
}

bool SessionBus::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || !m_directory.isValid())
        return false;
    QFile config(m_directory.filePath(QStringLiteral("session.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(m_directory.path())
                     .toUtf8());
    // Closed first, so that the buffered text is in the file when the daemon reads it.
    config.close();
    // With --nofork the daemon stays the child process that the destructor kills. It picks the
    // socket's name in the directory itself, so the address is known only from the line it prints.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
        return false;
    m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
    return !m_address.isEmpty();
}

} // namespace tuxelan::testing
