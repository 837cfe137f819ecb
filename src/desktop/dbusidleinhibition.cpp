/*
 * Keeps the desktop from going idle by comparing what is wanted with what is held, with at most
 * one Inhibit request under way. setInhibited() records the wish and calls advance(), which asks
 * the current service or gives back what is held. A granted request or a refusal by the portal
 * calls advance() again, so a wish that changed in the meantime is acted on then. m_service moves
 * one way, from the portal to the screen saver to none, and stays there for the object's life.
 */
#include "desktop/dbusidleinhibition.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcIdle, "tuxelan.idle", QtWarningMsg)

namespace tuxelan {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint kPortalIdleFlag = 8;

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString kReason = QStringLiteral("Playing a clip or narration of the course");

} // namespace

DBusIdleInhibition::DBusIdleInhibition(QObject *parent) : QObject(parent) {}

// m_busTried starts true, so reachBus() takes the given bus as it is and leaves the environment
// alone.
DBusIdleInhibition::DBusIdleInhibition(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_busTried(true)
{
}

DBusIdleInhibition::~DBusIdleInhibition()
{
    m_wanted = false;
    // A request still unanswered has left nothing here to give back. Its watcher is a child of
    // this object and goes with it, so the reply's lambda does not run afterwards.
    release(true);
}

bool DBusIdleInhibition::reachBus()
{
    // One attempt for the object's life: after a failure every later request ends at the return
    // below without looking for a bus again.
    if (!m_busTried) {
        m_busTried = true;
        // Only a bus that is there: no address and no socket in the runtime
        // directory means no session bus, and nothing is to be started for one.
        const bool addressed = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
        const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        if (addressed)
            m_bus = QDBusConnection::sessionBus();
        else if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo(runtimeBus).exists())
            m_bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=") + runtimeBus, QStringLiteral("tuxelan-idle"));
        // A failed connection still comes back as an object, so it is cleared here; has_value()
        // alone then tells whether there is a bus to use.
        if (m_bus && !m_bus->isConnected())
            m_bus.reset();
        if (!m_bus)
            qCDebug(lcIdle, "no session bus: the screen may blank while the course plays");
    }
    return m_bus.has_value();
}

void DBusIdleInhibition::setInhibited(bool inhibited)
{
    m_wanted = inhibited;
    advance();
}

void DBusIdleInhibition::advance()
{
    // Until the reply is in, neither the handle nor the cookie is set, and a second pass would ask
    // twice. Take true, then false before the reply: the second call returns here, the reply
    // stores the handle, and its own advance() finds something held but not wanted and releases
    // it.
    if (m_pending || !reachBus())
        return;
    // The optional is tested, not the number in it, so a cookie of 0 counts as held. A request
    // goes out only when neither is set, so the two are not held together.
    const bool held = !m_portalHandle.path().isEmpty() || m_cookie.has_value();
    if (m_wanted && !held) {
        if (m_service == Service::Portal)
            askPortal();
        else if (m_service == Service::ScreenSaver)
            askScreenSaver();
    } else if (!m_wanted && held) {
        release();
    }
}

void DBusIdleInhibition::askPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Inhibit"));
    // The argument types make up the D-Bus signature, here sua{sv}. The flag has to stay a uint:
    // an int would be sent as another type and would not match the method.
    call << QString() << kPortalIdleFlag << QVariantMap{{QStringLiteral("reason"), kReason}};
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        // Not deleted directly, because the watcher is still emitting the signal that runs this
        // lambda.
        finished->deleteLater();
        // Cleared before advance() is called below, which would otherwise return at once.
        m_pending = false;
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            // No portal, or one without Inhibit: the screen saver's interface instead.
            qCDebug(lcIdle) << "the portal does not inhibit:" << reply.error().message();
            // m_wanted is untouched, so the advance() below goes straight on to the screen saver
            // if the inhibition is still wanted.
            m_service = Service::ScreenSaver;
        } else {
            m_portalHandle = reply.value();
            qCDebug(lcIdle) << "idle inhibited through the portal:" << m_portalHandle.path();
        }
        advance();
    });
}

void DBusIdleInhibition::askScreenSaver()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Tuxelan") << kReason;
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            qCDebug(lcIdle) << "the screen saver does not inhibit:" << reply.error().message();
            // With no service left to ask, later wishes are recorded but nothing is sent.
            m_service = Service::None;
            return;
        }
        m_cookie = reply.value();
        qCDebug(lcIdle) << "idle inhibited through the screen saver, cookie" << *m_cookie;
        advance();
    });
}

void DBusIdleInhibition::release(bool leaving)
{
    if (!m_bus)
        return;
    // Replies are not waited for: there is nothing to do on an error, and the
    // services let go of whatever a program held when it leaves the bus anyway.
    // When the program is leaving, the call is waited for a moment so that it goes
    // out before the connection does.
    const QDBus::CallMode mode = leaving ? QDBus::Block : QDBus::NoBlock;
    // Limits each blocking call, so a service that does not answer holds up the exit for about
    // half a second. It has no effect with NoBlock, which awaits no reply.
    constexpr int kLeavingTimeoutMs = 500;
    // The portal gives each request an object of its own, so Close goes to the handle's path and
    // not to kPortalPath. Clearing the handle afterwards keeps a second release() from closing it
    // again.
    if (!m_portalHandle.path().isEmpty()) {
        m_bus->call(QDBusMessage::createMethodCall(kPortalService, m_portalHandle.path(), kRequestInterface,
                                                   QStringLiteral("Close")),
                    mode, kLeavingTimeoutMs);
        qCDebug(lcIdle) << "idle inhibition given back to the portal";
        m_portalHandle = QDBusObjectPath();
    }
    if (m_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                                           QStringLiteral("UnInhibit"));
        call << *m_cookie;
        m_bus->call(call, mode, kLeavingTimeoutMs);
        qCDebug(lcIdle) << "idle inhibition given back to the screen saver";
        m_cookie.reset();
    }
}

} // namespace tuxelan
