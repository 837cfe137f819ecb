// The real program on a Wayland compositor: weston's headless back end, with a
// runtime directory and socket of its own. The program starts on the sample disc,
// covers the output, paints its first screen and plays the splash clip, and ends
// cleanly on SIGTERM.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "support/screenshots.h"

using tuxelan::testing::litShare;

namespace {

// On the 1024x768 output the stage starts at 112, 84; the splash's video box is
// 400x340 in its middle.
const QRect kAboveTheVideo(130, 95, 760, 40);
const QRect kSplashVideo(112 + 200, 84 + 130, 400, 340);
// The splash screen's window colour around the stage.
const QRgb kWindowGrey = qRgb(128, 128, 128);

} // namespace

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsPaintsPlaysAndEnds();

private:
    QProcessEnvironment waylandEnvironment() const;
    // A screenshot of the output through weston's screenshooter; null when none came.
    QImage screenshot() const;

    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_socket = QStringLiteral("tuxelan-test");
    bool m_canShoot = false;
};

void TestWayland::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QSKIP("weston is missing (Debian's weston package, which scripts/setup installs)");
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    m_canShoot = !QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    // Pixman renders into memory, so that screenshots show what was painted; --debug
    // lets the screenshooter in.
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                    QStringLiteral("--socket=") + m_socket, QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
                    QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"), QStringLiteral("--debug")});
    QVERIFY(m_weston.waitForStarted(5000));
    static_cast<void>(QTest::qWaitFor(
        [this] { return QFile::exists(m_runtime.filePath(m_socket)) || m_weston.state() != QProcess::Running; }, 10000));
    QVERIFY2(QFile::exists(m_runtime.filePath(m_socket)), m_weston.readAll().constData());
    // The shell's own clients (panel, background) come up a moment later: once the
    // background is painted, or without a screenshooter to see it, after half a second.
    if (m_canShoot) {
        QVERIFY2(QTest::qWaitFor(
                     [this] {
                         const QImage shot = screenshot();
                         return !shot.isNull() && qGray(shot.pixel(shot.width() / 2, shot.height() / 2)) > 0;
                     },
                     10000),
                 "the shell's background was not painted");
    } else {
        QThread::msleep(500);
    }
}

void TestWayland::cleanupTestCase()
{
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(5000))
            m_weston.kill();
        m_weston.waitForFinished(5000);
    }
}

QProcessEnvironment TestWayland::waylandEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

QImage TestWayland::screenshot() const
{
    QTemporaryDir shots;
    QProcess shooter;
    shooter.setProcessEnvironment(waylandEnvironment());
    shooter.setWorkingDirectory(shots.path());
    shooter.start(QStringLiteral("weston-screenshooter"), QStringList{});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return {};
    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    return files.isEmpty() ? QImage() : QImage(shots.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

void TestWayland::startsPaintsPlaysAndEnds()
{
    QTemporaryDir home;
    QProcessEnvironment environment = waylandEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.media.module.debug=true"));
    // Under the sanitizers: the Wayland client library and a Qt plugin unloaded at
    // exit keep allocations that LeakSanitizer reports, the latter in a module it can
    // no longer name, so no suppression can match. The program's own code is checked
    // for leaks by the X11 and offscreen runs.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });

    if (m_canShoot) {
        // The first screen: the splash picture on the stage, the window's grey up to
        // the output's corners (full screen); then the clip's frames in its box.
        QImage shot;
        QDeadlineTimer painted(10000);
        do {
            QThread::msleep(250);
            shot = screenshot();
        } while ((shot.isNull() || shot.size() != QSize(1024, 768) || shot.pixel(2, 2) != kWindowGrey
                  || litShare(shot, kAboveTheVideo) < 0.9)
                 && !painted.hasExpired() && program.state() == QProcess::Running);
        QVERIFY2(!shot.isNull(), "weston-screenshooter gave no screenshot");
        QCOMPARE(shot.size(), QSize(1024, 768));
        QCOMPARE(QColor(shot.pixel(2, 2)), QColor(kWindowGrey));
        QCOMPARE(QColor(shot.pixel(1021, 765)), QColor(kWindowGrey));
        QVERIFY(litShare(shot, kAboveTheVideo) >= 0.9);
        QDeadlineTimer played(8000);
        while (litShare(shot, kSplashVideo) < 0.9 && !played.hasExpired()) {
            QThread::msleep(250);
            shot = screenshot();
            QVERIFY(!shot.isNull());
        }
        QVERIFY2(litShare(shot, kSplashVideo) >= 0.9,
                 qPrintable(QStringLiteral("the video box is %1% lit").arg(litShare(shot, kSplashVideo) * 100)));
    } else {
        // Without the screenshooter, the media module's line says the first screen
        // has been painted (or half a second has passed).
        QDeadlineTimer deadline(10000);
        while (!program.readAllStandardError().contains("the media back end is ready") && !deadline.hasExpired())
            program.waitForReadyRead(200);
        QVERIFY(!deadline.hasExpired());
        qWarning("weston-screenshooter is missing: the first screen is taken as painted by the media module's line");
    }
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY2(program.waitForFinished(5000), "the program did not end on SIGTERM");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!errors.contains(QLatin1String("sounds and videos are off")), qPrintable(errors));
    QCOMPARE(QDir(home.filePath(QStringLiteral("data/tuxelan/drive_c"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{});
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
