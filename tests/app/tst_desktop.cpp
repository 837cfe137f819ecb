// The real program on a desktop: a virtual X display with a window manager
// (openbox), closed and signalled the ways a session does it, its window switched
// and brought to the front, its settings read and left alone.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "support/programhome.h"
#include "support/testdisplay.h"

#include <csignal>

namespace {

// On a 1024x768 screen the full-screen stage starts at 112, 84.
QPoint onStage(int left, int top, int width, int height)
{
    return QPoint(112 + left + width / 2, 84 + top + height / 2);
}
const QPoint kVideoBox(512, 384);
const QPoint kIntroduction(512, 384);
const QPoint kChapter3 = onStage(233, 48 + 56 * 2, 333, 33);
const QPoint kChapter3Entry1 = onStage(255, 117, 289, 41);
const QPoint kDualViewItem = onStage(128, 8, 105, 105);

// What the program writes on drive c: while a dual-view item is shown.
const QStringList kDualViewWorkingFiles{"01.jpg", "02.jpg", "03.jpg", "04.jpg"};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void leavesAtOnceAndCleansUp_data();
    void leavesAtOnceAndCleansUp();
    void escapeLeavesTheFullScreenAndSettingsStayAsWritten();
    void settingsChooseTheWindowAndOptionsWin_data();
    void settingsChooseTheWindowAndOptionsWin();
    void aSecondStartBringsTheWindowToTheFront();
    void scaleFromSettingsOrOption_data();
    void scaleFromSettingsOrOption();

private:
    QProcessEnvironment xEnvironment() const;
    // Runs a tool on the display; its standard output, or a null string on failure.
    QString run(const QString &tool, const QStringList &arguments) const;
    bool click(QPoint at) const;
    bool key(const QString &keys) const;
    QString findWindow() const; // the program's window id, waiting for it
    QSize windowSize(const QString &window) const;
    bool startProgram(QProcess &program, const QString &home, const QStringList &arguments = {}) const;

    tuxelan::testing::TestDisplay m_display;
};

void TestDesktop::initTestCase()
{
    using tuxelan::testing::TestDisplay;
    if (const QString missing = TestDisplay::missingTools({"Xvfb", "openbox", "wmctrl", "xdotool", "xwd"}); !missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/setup installs it)").arg(missing)));
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    QVERIFY2(m_display.start(), "Xvfb did not start");
    QVERIFY2(m_display.startWindowManager(), "openbox did not come up");
}

QProcessEnvironment TestDesktop::xEnvironment() const
{
    QProcessEnvironment environment = m_display.environment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

QString TestDesktop::run(const QString &tool, const QStringList &arguments) const
{
    return m_display.run(tool, arguments);
}

bool TestDesktop::click(QPoint at) const
{
    // Done once the program has handled the click and painted what it shows.
    return m_display.clickAndWait(at);
}

bool TestDesktop::key(const QString &keys) const
{
    const QString window = findWindow();
    const bool ok = !window.isEmpty()
                    && !run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                                        QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys})
                            .isNull();
    return ok;
}

QString TestDesktop::findWindow() const
{
    return m_display.waitForWindow(QStringLiteral("^Tuxelan$"), true);
}

QSize TestDesktop::windowSize(const QString &window) const
{
    const QString geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

bool TestDesktop::startProgram(QProcess &program, const QString &home, const QStringList &arguments) const
{
    program.setProcessEnvironment(tuxelan::testing::programHome(home, xEnvironment()));
    program.start(qEnvironmentVariable("TUXELAN_BINARY"),
                  QStringList{QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")} + arguments);
    return program.waitForStarted(5000) && !findWindow().isEmpty();
}

void TestDesktop::leavesAtOnceAndCleansUp_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("windowed"); // switched to the window with F11 first
    QTest::newRow("wmctrl -c, full screen") << "wmctrl" << false;
    QTest::newRow("wmctrl -c, the window's close") << "wmctrl" << true;
    QTest::newRow("Alt+F4") << "alt+F4" << true;
    QTest::newRow("Ctrl+Q") << "ctrl+q" << false;
    QTest::newRow("SIGTERM") << "TERM" << false;
    QTest::newRow("SIGINT") << "INT" << false;
    QTest::newRow("SIGHUP") << "HUP" << true;
}

void TestDesktop::leavesAtOnceAndCleansUp()
{
    // In the middle of the course, with a clip playing and the pictures of a
    // dual-view item written on drive c:, the program goes at once: no exit screen,
    // status 0, drive c: empty.
    QFETCH(QString, how);
    QFETCH(bool, windowed);
    QTemporaryDir home;
    const QString driveC = home.filePath(QStringLiteral("data/tuxelan/drive_c"));
    QProcess program;
    const QImage before = m_display.screenshot();
    QVERIFY2(startProgram(program, home.path()), "no window appeared");
    QVERIFY2(!m_display.waitForNewScreen(before).isNull(), "the splash was not shown");
    QVERIFY(click(kVideoBox));
    QVERIFY(click(kIntroduction));
    QVERIFY(click(kChapter3));
    QVERIFY(click(kChapter3Entry1));
    QVERIFY(click(kDualViewItem));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(driveC).entryList(QDir::Files), kDualViewWorkingFiles, 5000);
    if (windowed) {
        QVERIFY(key(QStringLiteral("F11")));
        QTRY_COMPARE_WITH_TIMEOUT(windowSize(findWindow()), QSize(800, 600), 5000);
    }

    if (how == QLatin1String("wmctrl"))
        QVERIFY(!run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Tuxelan")}).isNull());
    else if (how.contains(QLatin1Char('+')))
        QVERIFY(key(how));
    else
        QCOMPARE(::kill(pid_t(program.processId()), how == QLatin1String("TERM") ? SIGTERM
                                                    : how == QLatin1String("INT") ? SIGINT
                                                                                   : SIGHUP),
                 0);

    QVERIFY2(program.waitForFinished(3000), "the program did not end at once");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(driveC).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestDesktop::escapeLeavesTheFullScreenAndSettingsStayAsWritten()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/tuxelan")));
    const QString settingsPath = home.filePath(QStringLiteral("config/tuxelan/tuxelan.conf"));
    const QByteArray settings("# the user's own notes\n[display]\nwindowed=false\nscale=1\n");
    {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    QProcess program;
    QVERIFY2(startProgram(program, home.path()), "no window appeared");
    const QString window = findWindow();
    QTRY_COMPARE_WITH_TIMEOUT(windowSize(window), QSize(1024, 768), 5000);
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_COMPARE_WITH_TIMEOUT(windowSize(window), QSize(800, 600), 5000);
    // In the window, Esc does nothing: nothing to wait for but the time it would take.
    QVERIFY(key(QStringLiteral("Escape")));
    QTest::qWait(700);
    QCOMPARE(windowSize(window), QSize(800, 600));
    QVERIFY(key(QStringLiteral("alt+Return")));
    QTRY_COMPARE_WITH_TIMEOUT(windowSize(window), QSize(1024, 768), 5000);
    QVERIFY(key(QStringLiteral("F11")));
    QTRY_COMPARE_WITH_TIMEOUT(windowSize(window), QSize(800, 600), 5000);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
    // The window's changes are not kept; the disc the course started on is, below
    // what the user wrote.
    QFile file(settingsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settings + "\n[disc]\nlast=\"" + qgetenv("TUXELAN_SAMPLE_DISC") + "\"\n");
}

void TestDesktop::settingsChooseTheWindowAndOptionsWin_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no settings: the full screen") << QByteArray() << QStringList{} << QSize(1024, 768);
    QTest::newRow("windowed=true") << QByteArray("[display]\nwindowed=true\n") << QStringList{} << QSize(800, 600);
    QTest::newRow("windowed=true, --fullscreen for this run")
        << QByteArray("[display]\nwindowed=true\n") << QStringList{"--fullscreen"} << QSize(1024, 768);
    QTest::newRow("windowed=false, --windowed for this run")
        << QByteArray("[display]\nwindowed=false\n") << QStringList{"--windowed"} << QSize(800, 600);
    QTest::newRow("a malformed value is ignored")
        << QByteArray("[display]\nwindowed=sometimes\n") << QStringList{} << QSize(1024, 768);
}

void TestDesktop::settingsChooseTheWindowAndOptionsWin()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QSize, size);
    QTemporaryDir home;
    if (!settings.isEmpty())
        QVERIFY(tuxelan::testing::writeSettings(home.path(), settings));
    QProcess program;
    QVERIFY2(startProgram(program, home.path(), arguments), "no window appeared");
    QTRY_COMPARE_WITH_TIMEOUT(windowSize(findWindow()), size, 5000);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
}

void TestDesktop::aSecondStartBringsTheWindowToTheFront()
{
    QTemporaryDir home, otherHome;
    QProcess program;
    QVERIFY2(startProgram(program, home.path(), {QStringLiteral("--windowed")}), "no window appeared");
    const QString window = findWindow();
    auto activeWindow = [this] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
    };
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 5000);
    // Another program, on a drive c: of its own, takes the front.
    QProcess other;
    QVERIFY(startProgram(other, otherHome.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!activeWindow().isEmpty() && activeWindow() != window, 5000);

    QProcess second;
    QVERIFY(startProgram(second, home.path()) || second.state() == QProcess::NotRunning);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardOutput()).endsWith(QLatin1String("its window was brought to the front\n")));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 5000);
    for (QProcess *running : {&program, &other}) {
        running->terminate();
        QVERIFY(running->waitForFinished(5000));
        QCOMPARE(running->exitCode(), 0);
    }
}

void TestDesktop::scaleFromSettingsOrOption_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QSize>("stage"); // in screen pixels, centred on 1700x1300
    QTest::newRow("scale=integer: twice") << QByteArray("[display]\nscale=integer\n") << QStringList{} << QSize(1600, 1200);
    QTest::newRow("--scale integer") << QByteArray() << QStringList{"--scale", "integer"} << QSize(1600, 1200);
    QTest::newRow("scale=integer, --scale 1 for this run")
        << QByteArray("[display]\nscale=integer\n") << QStringList{"--scale", "1"} << QSize(800, 600);
    QTest::newRow("scale=fit: as wide as the screen") << QByteArray("[display]\nscale=fit\n") << QStringList{}
                                                      << QSize(1700, 1275);
}

void TestDesktop::scaleFromSettingsOrOption()
{
    // A screen of its own, large enough for twice the stage and a little more.
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QSize, stage);
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        QSKIP("needs xwd");
    tuxelan::testing::TestDisplay display(QSize(1700, 1300));
    QVERIFY2(display.start(), "Xvfb did not start");
    QTemporaryDir home;
    if (!settings.isEmpty())
        QVERIFY(tuxelan::testing::writeSettings(home.path(), settings));
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path(), display.environment(xEnvironment()));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"),
                  QStringList{QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")} + arguments);
    QVERIFY(program.waitForStarted(5000));
    const auto stopProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });
    // The stage: what is not the window's grey, from corner to corner.
    // Centred, half a pixel rounded down and to the right.
    const QRect expected(QPoint((1700 - stage.width() + 1) / 2, (1300 - stage.height() + 1) / 2), stage);
    const QRgb grey = qRgb(128, 128, 128);
    auto stageOnScreen = [&display, grey]() -> QRect {
        const QImage image = display.screenshot();
        if (image.size() != QSize(1700, 1300) || image.pixel(0, 0) != grey)
            return {};
        // Along the middle row and column, the first and last pixels that are not grey.
        int left = 0, right = 1699, top = 0, bottom = 1299;
        while (left < 1699 && image.pixel(left, 650) == grey)
            ++left;
        while (right > 0 && image.pixel(right, 650) == grey)
            --right;
        while (top < 1299 && image.pixel(850, top) == grey)
            ++top;
        while (bottom > 0 && image.pixel(850, bottom) == grey)
            --bottom;
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    QTRY_COMPARE_WITH_TIMEOUT(stageOnScreen(), expected, 10000);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
