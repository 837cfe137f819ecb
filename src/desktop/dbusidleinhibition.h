#pragma once

#include "desktop/idleinhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <optional>

namespace tuxelan {

// The idle inhibition through the desktop's standard D-Bus interfaces: the
// desktop portal's Inhibit (org.freedesktop.portal.Inhibit, idle flag) where the
// portal answers, else org.freedesktop.ScreenSaver's Inhibit and UnInhibit.
// Every call is asynchronous; a request made while an earlier one is under way
// waits for it, so an inhibition granted after it was no longer wanted is given
// back at once. Without a session bus, or with neither service on it, nothing
// happens and nothing is said.
class DBusIdleInhibition : public QObject, public IdleInhibition {
    Q_OBJECT
public:
    // The user's session bus, reached on the first request.
    explicit DBusIdleInhibition(QObject *parent = nullptr);
    // A given bus (tests).
    explicit DBusIdleInhibition(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DBusIdleInhibition() override;

    void setInhibited(bool inhibited) override;

private:
    enum class Service { Portal, ScreenSaver, None };
    bool reachBus();
    void advance();
    void askPortal();
    void askScreenSaver();
    void release(bool leaving = false);

    std::optional<QDBusConnection> m_bus;
    bool m_busTried = false;
    Service m_service = Service::Portal;
    bool m_wanted = false;
    bool m_pending = false;
    // What is held: the portal's request object, or the screen saver's cookie.
    QDBusObjectPath m_portalHandle;
    std::optional<uint> m_cookie;
};

} // namespace tuxelan
