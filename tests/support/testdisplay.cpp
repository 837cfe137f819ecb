/*
 * Starts a private X server and, if asked, a window manager, and drives programs on them through
 * command-line tools. start() must succeed first, since it sets the display name that
 * environment() hands to each tool. Clicks, keys and window queries go through run(), whose null
 * string means failure; screenshots run xwd themselves and are decoded by readWindowDump(). The
 * waits repeat these queries inside QTest::qWaitFor, which keeps the test's own event loop
 * turning.
 */
#include "support/testdisplay.h"

#include "support/screenshots.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace tuxelan::testing {

TestDisplay::TestDisplay(QSize size) : m_size(size) {}

TestDisplay::~TestDisplay()
{
    // The window manager is a client of the server, so it ends first, while its connection still
    // stands.
    stop(m_windowManager);
    stop(m_server);
}

void TestDisplay::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only after 3 seconds, so the destructor can take several
    // seconds for a process that hangs.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString TestDisplay::missingTools(const QStringList &tools)
{
    QStringList missing;
    for (const QString &tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing.append(tool);
    return missing.join(QLatin1String(", "));
}

bool TestDisplay::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // The display's number comes on the standard output once the server takes clients.
    // Without -noreset the server starts over each time its last client leaves (a
    // screenshot, an xdotool query), and a program that connects meanwhile is refused
    // or cut off: no window, or killed by SIGPIPE as it writes to the server.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(m_size.width()).arg(m_size.height()),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    // Waits for a whole line, so that a number is not read half written. The loop also ends when
    // the server dies or after 10 seconds, and the line read is then empty.
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running && !deadline.hasExpired())
        m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QByteArray number = m_server.readLine().trimmed();
    if (number.isEmpty()) {
        stop(m_server);
        return false;
    }
    // A printed "12" becomes ":12". The name stays empty until here, which is how
    // startWindowManager() knows that no server is up.
    m_name = QLatin1Char(':') + QString::fromLatin1(number);
    return true;
}

bool TestDisplay::startWindowManager()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty() || m_name.isEmpty())
        return false;
    QProcessEnvironment environment = this->environment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_windowManager.setProcessEnvironment(environment);
    // Merged, so that the warning below also shows what openbox wrote to its standard error.
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    // A window manager that ends before it answers (seen on a loaded machine) is
    // started again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
        if (!m_windowManager.waitForStarted(5000))
            return false;
        // The window manager is there once it answers for itself.
        const bool answers = QTest::qWaitFor(
            [this] {
                return m_windowManager.state() != QProcess::Running
                       || !run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).isNull();
            },
            30000);
        if (answers && m_windowManager.state() == QProcess::Running)
            return true;
        qWarning("openbox did not come up on %s (%s): %s", qPrintable(m_name),
                 m_windowManager.state() == QProcess::Running ? "no answer in 30 s" : "it ended",
                 m_windowManager.readAll().trimmed().constData());
        // Needed when openbox runs but gave no answer: the same QProcess can be started again only
        // once it is not running.
        stop(m_windowManager);
    }
    return false;
}

QProcessEnvironment TestDisplay::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_name);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

QString TestDisplay::run(const QString &tool, const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tool, arguments);
    // A tool that cannot be started fails waitForFinished() as well. The exit status is tested
    // before the code, as the code means something only after a normal exit.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // Appending an empty string that is not null keeps a tool that succeeds without output, as
    // xdotool does for a click, apart from a failure. The callers test with isNull(), not
    // isEmpty().
    return QString::fromLocal8Bit(process.readAllStandardOutput()) + QLatin1String("");
}

QImage TestDisplay::screenshot() const
{
    QProcess shot;
    shot.setProcessEnvironment(environment());
    shot.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!shot.waitForFinished(10000) || shot.exitCode() != 0)
        return {};
    return readWindowDump(shot.readAllStandardOutput());
}

bool TestDisplay::click(QPoint at) const
{
    return !run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
                .isNull();
}

bool TestDisplay::keys(const QString &names, int delayMs) const
{
    // Each name becomes an argument of its own: "alt+f Return" is sent as alt+f and then Return.
    return !run(QStringLiteral("xdotool"),
                QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)}
                    + names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                .isNull();
}

bool TestDisplay::type(const QString &text, int delayMs) const
{
    // The text stays one argument, so its spaces are typed and not taken as separators.
    return !run(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text})
                .isNull();
}

QStringList TestDisplay::windows(const QString &pattern, bool onlyVisible) const
{
    QStringList arguments{QStringLiteral("search")};
    if (onlyVisible)
        arguments.append(QStringLiteral("--onlyvisible"));
    arguments << QStringLiteral("--name") << pattern;
    // A failed run gives a null string, which splits into an empty list, so a failure looks the
    // same as no match here.
    return run(QStringLiteral("xdotool"), arguments).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestDisplay::waitForWindow(const QString &pattern, bool onlyVisible, int timeoutMs) const
{
    QString found;
    const bool came = QTest::qWaitFor(
        [&] {
            // value(0) gives an empty string for an empty list, which keeps the wait going.
            found = windows(pattern, onlyVisible).value(0).trimmed();
            return !found.isEmpty();
        },
        timeoutMs);
    return came ? found : QString();
}

bool TestDisplay::waitForFocus(const QString &window, int timeoutMs) const
{
    // xdotool names the focused client window, the top-level one and not a child of it.
    return !window.isEmpty()
           && QTest::qWaitFor(
               [&] { return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == window; },
               timeoutMs);
}

QImage TestDisplay::waitForNewScreen(const QImage &before, int timeoutMs, int settleMs) const
{
    QImage last;
    // A deadline that is still "forever" doubles as the mark that no change was seen yet. With
    // `before` A and the shots A, B, C, C, the first A is passed over, B starts the settling time,
    // and the second C ends the wait.
    QDeadlineTimer settled(QDeadlineTimer::Forever);
    const bool shown = QTest::qWaitFor(
        [&] {
            const QImage shot = screenshot();
            if (shot.isNull() || (settled.isForever() && shot == before))
                return false;
            if (settled.isForever()) {
                // The first changed shot only starts the clock; at least one more is needed before
                // the screen can count as still.
                settled.setRemainingTime(settleMs);
                last = shot;
                return false;
            }
            const bool still = shot == last;
            last = shot;
            return still || settled.hasExpired();
        },
        timeoutMs);
    // When the time runs out after a change but before the screen settled, the last shot is still
    // returned. Null means that no change was seen at all.
    return shown || !settled.isForever() ? last : QImage();
}

bool TestDisplay::clickAndWait(QPoint at, int timeoutMs) const
{
    // Taken before the click, as a fast change would otherwise already be in the picture to
    // compare with.
    const QImage before = screenshot();
    return click(at) && !waitForNewScreen(before, timeoutMs).isNull();
}

} // namespace tuxelan::testing
