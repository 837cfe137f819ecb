// A stand-in for the desktop's idle inhibition services, for tests: on the session
// bus it names, it registers org.freedesktop.ScreenSaver (--screensaver) or the
// desktop portal's Inhibit (--portal), or both, and prints one line per call on
// stdout:
//   ready
//   screensaver Inhibit <application> <reason> -> <cookie>
//   screensaver UnInhibit <cookie>
//   portal Inhibit <flags> <reason> -> <request path>
//   portal Close <request path>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusError>
#include <QVariantMap>

#include <cstdio>

namespace {

void say(const QString &line)
{
    // The text goes through %s, so a percent sign in an application's name or reason is not read
    // as a format.
    std::printf("%s\n", qPrintable(line));
    // Into a pipe stdout is fully buffered; without the flush a reader would wait for a line that
    // stays in this process.
    std::fflush(stdout);
}

} // namespace

// The class info sets the interface name callers must use; without it Qt would derive one from the
// class name.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        // Counted up before use, so the first cookie is 101 and the next 102.
        const uint cookie = ++m_lastCookie;
        say(QStringLiteral("screensaver Inhibit %1 %2 -> %3").arg(application, reason).arg(cookie));
        return cookie;
    }
    // The cookie is printed as it came, not checked against those given out.
    void UnInhibit(uint cookie) { say(QStringLiteral("screensaver UnInhibit %1").arg(cookie)); }

private:
    uint m_lastCookie = 100;
};

// One inhibition in force, living on the bus at its own path until Close; one that is not closed
// goes with its parent.
class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    PortalRequest(QString path, QObject *parent) : QObject(parent), m_path(std::move(path)) {}
public slots:
    void Close()
    {
        say(QStringLiteral("portal Close %1").arg(m_path));
        QDBusConnection::sessionBus().unregisterObject(m_path);
        // Deferred, because the call being handled still runs in this object.
        deleteLater();
    }

private:
    QString m_path;
};

class PortalInhibit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public slots:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options)
    {
        Q_UNUSED(window)
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1").arg(++m_requests);
        auto *request = new PortalRequest(path, this);
        QDBusConnection::sessionBus().registerObject(path, request, QDBusConnection::ExportAllSlots);
        // The reason and path are filled in together, so a "%3" inside the reason stays as text.
        // Without a reason the field is empty.
        say(QStringLiteral("portal Inhibit %1 %2 -> %3").arg(flags).arg(options.value(QStringLiteral("reason")).toString(), path));
        return QDBusObjectPath(path);
    }

private:
    int m_requests = 0;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "idleservice: no session bus\n");
        return 1;
    }
    const QStringList arguments = app.arguments();
    ScreenSaver screenSaver;
    PortalInhibit portal;
    if (arguments.contains(QStringLiteral("--screensaver"))) {
        // The object comes before the name, so a client that sees the service appear finds the
        // object already there.
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, QDBusConnection::ExportAllSlots)
            || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
            std::fprintf(stderr, "idleservice: %s\n", qPrintable(bus.lastError().message()));
            return 1;
        }
    }
    if (arguments.contains(QStringLiteral("--portal"))) {
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots)
            || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
            std::fprintf(stderr, "idleservice: %s\n", qPrintable(bus.lastError().message()));
            return 1;
        }
    }
    // Printed after the names asked for are taken, so whoever reads it can start calling.
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "idleservice.moc"
