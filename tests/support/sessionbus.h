#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tuxelan::testing {

// A session bus of the test's own: dbus-daemon with a configuration of its own that
// lets every client own any name and see every message, listening in a temporary
// directory. The daemon ends with the object.
class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Starts the daemon and waits until it takes clients. False when dbus-daemon is not
    // installed or does not start.
    bool start();
    // The address for DBUS_SESSION_BUS_ADDRESS; empty before start().
    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_directory;
    QProcess m_daemon;
    QString m_address;
};

} // namespace tuxelan::testing
