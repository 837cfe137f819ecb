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

#include <cmath>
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
    void aClickOnASmallScreenLandsOnTheButtonDrawnThere();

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
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("stage"); // in screen pixels, centred
    const QByteArray integer("[display]\nscale=integer\n");
    const QStringList none;
    const QSize large(1700, 1300);
    QTest::newRow("scale=integer: twice") << integer << none << large << QSize(1600, 1200);
    QTest::newRow("--scale integer") << QByteArray() << QStringList{"--scale", "integer"} << large << QSize(1600, 1200);
    QTest::newRow("scale=integer, --scale 1 for this run")
        << integer << QStringList{"--scale", "1"} << large << QSize(800, 600);
    QTest::newRow("scale=fit: as wide as the screen")
        << QByteArray("[display]\nscale=fit\n") << none << large << QSize(1700, 1275);
    // The stage on the screens people have, in each mode.
    QTest::newRow("3840x2160, 1") << QByteArray() << none << QSize(3840, 2160) << QSize(800, 600);
    QTest::newRow("3840x2160, integer: three times") << integer << none << QSize(3840, 2160) << QSize(2400, 1800);
    QTest::newRow("2560x1440, fit") << QByteArray() << QStringList{"--scale", "fit"} << QSize(2560, 1440)
                                    << QSize(1920, 1440);
    QTest::newRow("800x600: the stage is the screen") << QByteArray() << none << QSize(800, 600) << QSize(800, 600);
    // A screen smaller than the stage shows all of it, drawn smaller, in every mode.
    QTest::newRow("1024x576: the whole stage, smaller") << QByteArray() << none << QSize(1024, 576) << QSize(768, 576);
    QTest::newRow("1024x576, integer") << integer << none << QSize(1024, 576) << QSize(768, 576);
    QTest::newRow("800x480, fit") << QByteArray() << QStringList{"--scale", "fit"} << QSize(800, 480)
                                  << QSize(640, 480);
}

void TestDesktop::scaleFromSettingsOrOption()
{
    // A screen of its own, large enough for twice the stage and a little more.
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QSize, screen);
    QFETCH(QSize, stage);
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        QSKIP("needs xwd");
    tuxelan::testing::TestDisplay display(screen);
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
    const QRect expected(QPoint((screen.width() - stage.width() + 1) / 2, (screen.height() - stage.height() + 1) / 2),
                         stage);
    const QRgb grey = qRgb(128, 128, 128);
    auto stageOnScreen = [&display, &screen, &stage, grey]() -> QRect {
        const QImage image = display.screenshot();
        // Until the window is up the screen is black; where the stage is the whole
        // screen, no grey margin says so.
        if (image.size() != screen || image.pixel(0, 0) != (stage == screen ? image.pixel(0, 0) : grey)
            || image.pixel(0, 0) == qRgb(0, 0, 0))
            return {};
        // Along the middle row and column, the first and last pixels that are not grey.
        const int row = screen.height() / 2, column = screen.width() / 2;
        int left = 0, right = screen.width() - 1, top = 0, bottom = screen.height() - 1;
        while (left < screen.width() - 1 && image.pixel(left, row) == grey)
            ++left;
        while (right > 0 && image.pixel(right, row) == grey)
            --right;
        while (top < screen.height() - 1 && image.pixel(column, top) == grey)
            ++top;
        while (bottom > 0 && image.pixel(column, bottom) == grey)
            --bottom;
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    // Scaled up by a fraction, the window places the stage by whole pixels of its own:
    // it may lie up to one of them off the middle, across and down.
    const double factor = stage.height() / 600.0;
    const int slack = factor > 1 && std::abs(factor - std::round(factor)) > 1e-9 ? int(std::ceil(2 * factor)) : 0;
    QRect shown;
    QTRY_VERIFY2_WITH_TIMEOUT((shown = stageOnScreen()).size() == expected.size()
                                  && (shown.topLeft() - expected.topLeft()).manhattanLength() <= slack,
                              qPrintable(QStringLiteral("the stage lies at %1,%2 %3x%4")
                                             .arg(shown.x())
                                             .arg(shown.y())
                                             .arg(shown.width())
                                             .arg(shown.height())),
                              10000);
}

void TestDesktop::aClickOnASmallScreenLandsOnTheButtonDrawnThere()
{
    // On 800x480 the stage is drawn at four fifths, from 80, 0. Chapter 1's button
    // (233, 48, 333 x 33 on the stage) lies around 400, 52 then; a stage cut off
    // instead would have chapter 2's button there.
    tuxelan::testing::TestDisplay display(QSize(800, 480));
    QVERIFY2(display.start(), "Xvfb did not start");
    QTemporaryDir home;
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path(), display.environment(xEnvironment()));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.screens.debug=true"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"),
                  {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    const auto stopProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });
    QString said;
    auto shown = [&](const QString &screen) {
        return QTest::qWaitFor(
            [&] {
                said += QString::fromLocal8Bit(program.readAllStandardError());
                return said.contains(QStringLiteral("shown ") + screen + QLatin1Char(' '));
            },
            15000);
    };
    auto clickAt = [&](int x, int y) {
        return !display
                    .run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x),
                                                     QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
                    .isNull();
    };
    // The clip and the introduction go on with a click in the middle.
    QVERIFY(shown(QStringLiteral("FrmBeg")));
    QVERIFY(clickAt(400, 240));
    QVERIFY(shown(QStringLiteral("FrmRis")));
    QVERIFY(clickAt(400, 240));
    QVERIFY(shown(QStringLiteral("FrmMain")));
    QVERIFY(clickAt(400, 52));
    QVERIFY2(shown(QStringLiteral("Frm01")), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
