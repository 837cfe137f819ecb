// Keeping the screen awake while the course plays: which plays count, when the
// inhibition is taken and given back, and the D-Bus services it goes through, on
// a private session bus with stand-ins for the screen saver and the portal.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "desktop/dbusidleinhibition.h"
#include "desktop/idleinhibitor.h"
#include "media/mmcontrol.h"
#include "support/programhome.h"
#include "support/fakeroot.h"
#include "support/recordingbackend.h"
#include "support/sessionbus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::FakeRoot;

namespace {

// What the inhibitor asked for, in order.
class RecordedInhibition : public IdleInhibition {
public:
    explicit RecordedInhibition(QList<bool> *calls) : m_calls(calls) {}
    void setInhibited(bool inhibited) override { m_calls->append(inhibited); }

private:
    QList<bool> *m_calls;
};

// The stand-in services (tests/helpers/idleservice.cpp), and what they were called with.
class RecordingService {
public:
    RecordingService(const QString &busAddress, const QStringList &services)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.start(qEnvironmentVariable("TUXELAN_IDLE_SERVICE"), services);
    }
    ~RecordingService()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() { return waitFor(QStringLiteral("^ready$"), 10000); }
    // Waits for a line matching `pattern` after those seen so far.
    bool waitFor(const QString &pattern, int timeoutMs)
    {
        const QRegularExpression expression(pattern);
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines.append(line);
                if (expression.match(line).hasMatch())
                    return true;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            // The test's own bus connection needs the event loop to send and receive.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(20);
        }
    }
    // Every line so far, after letting `ms` pass for late ones.
    QStringList lines(int ms = 0)
    {
        if (ms > 0)
            waitFor(QStringLiteral("(?!)"), ms);
        return m_lines;
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

struct Devices {
    DriveMap drives;
    FileServices files{drives};
    RecordingBackend backend;
    std::vector<std::unique_ptr<MMControl>> devices;

    Devices()
    {
        auto d = std::make_shared<FakeRoot>();
        d->add(QStringLiteral("temp\\wave\\narration.wav"));
        d->add(QStringLiteral("temp\\clip.avi"));
        drives.map(QLatin1Char('d'), d);
    }
    MMControl *make(const QString &name, const QString &file)
    {
        devices.push_back(std::make_unique<MMControl>(name, backend, files));
        MMControl *device = devices.back().get();
        device->setFileName(file);
        return device;
    }
};

const QString kNarration = QStringLiteral("d:\\temp\\wave\\narration.wav");
const QString kClip = QStringLiteral("d:\\temp\\clip.avi");

} // namespace

class TestIdleInhibition : public QObject {
    Q_OBJECT
private slots:
    void playsThatKeepTheScreenAwake_data();
    void playsThatKeepTheScreenAwake();
    void givenBackOnlyAfterAQuietMoment();
    void aLoopHoldsItThroughout();
    void aDeviceGoneWhilePlayingGivesItBack();
    void throughTheBus_data();
    void throughTheBus();
    void grantedAfterItWasNoLongerWanted();
    void theProgramHoldsItWhileTheSplashPlays();
};

void TestIdleInhibition::playsThatKeepTheScreenAwake_data()
{
    // Steps on two devices: "N command" for the narration's device (FrmRis.MMControl1),
    // "C command" for a clip's (Frm0501.MMControl2), "M command" for the background
    // music (FrmMain.MMControl1), "N end" for the end of the narration's play.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("inhibited"); // once the release delay has passed
    QTest::newRow("a narration plays") << QStringList{"N Open", "N Play"} << true;
    QTest::newRow("a clip plays") << QStringList{"C Open", "C Play"} << true;
    QTest::newRow("open and rewound, not played") << QStringList{"N Open", "N Prev"} << false;
    QTest::newRow("the background music alone") << QStringList{"M Open", "M Play"} << false;
    QTest::newRow("the music and a narration") << QStringList{"M Open", "M Play", "N Open", "N Play"} << true;
    QTest::newRow("paused") << QStringList{"N Open", "N Play", "N pause"} << false;
    QTest::newRow("paused and resumed") << QStringList{"N Open", "N Play", "N pause", "N pause"} << true;
    QTest::newRow("stopped") << QStringList{"C Open", "C Play", "C stop"} << false;
    QTest::newRow("closed") << QStringList{"C Open", "C Play", "C close"} << false;
    QTest::newRow("played to its end") << QStringList{"N Open", "N Play", "N end"} << false;
    QTest::newRow("one of two stops") << QStringList{"N Open", "N Play", "C Open", "C Play", "N stop"} << true;
    QTest::newRow("both stop") << QStringList{"N Open", "N Play", "C Open", "C Play", "N stop", "C close"} << false;
}

void TestIdleInhibition::playsThatKeepTheScreenAwake()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, inhibited);
    Devices d;
    QList<bool> calls;
    IdleInhibitor inhibitor(std::make_unique<RecordedInhibition>(&calls));
    const QMap<QString, MMControl *> devices{
        {QStringLiteral("N"), d.make(QStringLiteral("FrmRis.MMControl1"), kNarration)},
        {QStringLiteral("C"), d.make(QStringLiteral("Frm0501.MMControl2"), kClip)},
        {QStringLiteral("M"), d.make(QStringLiteral("FrmMain.MMControl1"), kNarration)},
    };
    devices.value(QStringLiteral("M"))->setBackgroundSound(true);
    for (MMControl *device : devices)
        inhibitor.watch(device);
    for (const QString &step : std::as_const(steps)) {
        MMControl *device = devices.value(step.section(QLatin1Char(' '), 0, 0));
        const QString command = step.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("end"))
            QVERIFY(d.backend.finishPlay(device->name()));
        else
            device->command(command);
    }
    QTest::qWait(IdleInhibitor::kReleaseDelayMs + 200); // past the release delay: settled either way
    QCOMPARE(inhibitor.isInhibiting(), inhibited);
    // Asked for once at most, and given back only after being asked for.
    const QList<bool> expected = inhibited ? QList<bool>{true}
                                 : calls.isEmpty() ? QList<bool>{}
                                                   : QList<bool>{true, false};
    QCOMPARE(calls, expected);
}

void TestIdleInhibition::givenBackOnlyAfterAQuietMoment()
{
    Devices d;
    QList<bool> calls;
    IdleInhibitor inhibitor(std::make_unique<RecordedInhibition>(&calls));
    MMControl *clip = d.make(QStringLiteral("FrmBfz.MMControl1"), kClip);
    inhibitor.watch(clip);
    clip->command(QStringLiteral("Open"));
    clip->command(QStringLiteral("Play"));
    QCOMPARE(calls, QList<bool>{true});
    clip->command(QStringLiteral("pause"));
    QTest::qWait(IdleInhibitor::kReleaseDelayMs / 2); // half the release delay: still held
    QCOMPARE(calls, QList<bool>{true});
    QVERIFY(inhibitor.isInhibiting());
    QTRY_COMPARE_WITH_TIMEOUT(calls, (QList<bool>{true, false}), IdleInhibitor::kReleaseDelayMs * 2);
}

void TestIdleInhibition::aLoopHoldsItThroughout()
{
    // A lesson's narration that rewinds and plays again in its done handler.
    Devices d;
    QList<bool> calls;
    IdleInhibitor inhibitor(std::make_unique<RecordedInhibition>(&calls));
    MMControl *narration = d.make(QStringLiteral("FrmJj.MMControl1"), kNarration);
    QObject::connect(narration, &MMControl::done, narration, [narration](qint16 code) {
        if (code == MMControl::Successful) {
            narration->command(QStringLiteral("Prev"));
            narration->command(QStringLiteral("Play"));
        }
    });
    inhibitor.watch(narration);
    narration->command(QStringLiteral("Open"));
    narration->command(QStringLiteral("Play"));
    for (int round = 0; round < 3; ++round) {
        QVERIFY(d.backend.finishPlay(narration->name()));
        QTest::qWait(50); // into the loop's next round
        QCOMPARE(narration->mode(), MMControl::Mode::Playing);
    }
    QTest::qWait(IdleInhibitor::kReleaseDelayMs + 200); // past the release delay: still held
    QCOMPARE(calls, QList<bool>{true});
}

void TestIdleInhibition::aDeviceGoneWhilePlayingGivesItBack()
{
    Devices d;
    QList<bool> calls;
    IdleInhibitor inhibitor(std::make_unique<RecordedInhibition>(&calls));
    MMControl *clip = d.make(QStringLiteral("FrmBf1.MMControl1"), kClip);
    clip->command(QStringLiteral("Open"));
    clip->command(QStringLiteral("Play"));
    // Watched once already playing, as a device a screen starts in its load.
    inhibitor.watch(clip);
    QCOMPARE(calls, QList<bool>{true});
    d.devices.clear();
    QTRY_COMPARE_WITH_TIMEOUT(calls, (QList<bool>{true, false}), IdleInhibitor::kReleaseDelayMs * 2);
}

void TestIdleInhibition::throughTheBus_data()
{
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("inhibited"); // the line of the call that took it, as a pattern
    QTest::addColumn<QString>("released");
    QTest::newRow("the screen saver's interface")
        << QStringList{"--screensaver"} << "^screensaver Inhibit Tuxelan .+ -> (\\d+)$" << "^screensaver UnInhibit %1$";
    QTest::newRow("the portal, where it is there")
        << QStringList{"--portal", "--screensaver"} << "^portal Inhibit 8 .+ -> (/\\S+)$" << "^portal Close %1$";
    QTest::newRow("neither") << QStringList{} << "" << "";
}

void TestIdleInhibition::throughTheBus()
{
    QFETCH(QStringList, services);
    QFETCH(QString, inhibited);
    QFETCH(QString, released);
    tuxelan::testing::SessionBus bus;
    if (!bus.start())
        QSKIP("needs dbus-daemon");
    RecordingService service(bus.address(), services);
    QVERIFY(service.isReady());
    const QString name = QStringLiteral("test-%1").arg(QTest::currentDataTag());
    {
        DBusIdleInhibition inhibition(QDBusConnection::connectToBus(bus.address(), name));
        inhibition.setInhibited(true);
        if (inhibited.isEmpty()) {
            inhibition.setInhibited(false);
            QCOMPARE(service.lines(500), QStringList{QStringLiteral("ready")});
        } else {
            QVERIFY2(service.waitFor(inhibited, 5000), qPrintable(service.lines().join(QLatin1Char('\n'))));
            const QString held = QRegularExpression(inhibited).match(service.lines().last()).captured(1);
            inhibition.setInhibited(false);
            QVERIFY2(service.waitFor(released.arg(QRegularExpression::escape(held)), 5000),
                     qPrintable(service.lines().join(QLatin1Char('\n'))));
            // One call to take it, one to give it back, through one service only.
            QCOMPARE(service.lines(300).size(), 3);
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

void TestIdleInhibition::grantedAfterItWasNoLongerWanted()
{
    // Asked for and given up before the service answers, then asked for again:
    // in the end exactly one inhibition is held, and leaving gives it back.
    tuxelan::testing::SessionBus bus;
    if (!bus.start())
        QSKIP("needs dbus-daemon");
    RecordingService service(bus.address(), {QStringLiteral("--screensaver")});
    QVERIFY(service.isReady());
    const QString name = QStringLiteral("test-quick-changes");
    {
        DBusIdleInhibition inhibition(QDBusConnection::connectToBus(bus.address(), name));
        inhibition.setInhibited(true);
        inhibition.setInhibited(false);
        inhibition.setInhibited(true);
        inhibition.setInhibited(false);
        inhibition.setInhibited(true);
        service.lines(500);
    }
    const QStringList lines = service.lines(300);
    QCOMPARE(lines.filter(QStringLiteral("screensaver Inhibit")).size(),
             lines.filter(QStringLiteral("screensaver UnInhibit")).size());
    QVERIFY(!lines.filter(QStringLiteral("screensaver Inhibit")).isEmpty());
    QCOMPARE(lines.last(), QStringLiteral("screensaver UnInhibit %1").arg(
                               QRegularExpression(QStringLiteral("-> (\\d+)$"))
                                   .match(lines.filter(QStringLiteral("screensaver Inhibit")).last())
                                   .captured(1)));
    QDBusConnection::disconnectFromBus(name);
}

void TestIdleInhibition::theProgramHoldsItWhileTheSplashPlays()
{
    // The real program on the sample disc: the splash clip takes the inhibition,
    // the five quiet seconds after it give it back, the introduction's narration
    // takes it again, and SIGTERM gives it back on the way out.
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    tuxelan::testing::SessionBus bus;
    if (!bus.start())
        QSKIP("needs dbus-daemon");
    RecordingService service(bus.address(), {QStringLiteral("--screensaver")});
    QVERIFY(service.isReady());
    QTemporaryDir home;
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });
    const QString taken = QStringLiteral("^screensaver Inhibit Tuxelan ");
    QVERIFY2(service.waitFor(taken, 8000), qPrintable(service.lines().join(QLatin1Char('\n'))));
    QVERIFY2(service.waitFor(QStringLiteral("^screensaver UnInhibit "), 8000), qPrintable(service.lines().join(QLatin1Char('\n'))));
    QVERIFY2(service.waitFor(taken, 10000), qPrintable(service.lines().join(QLatin1Char('\n'))));
    // The service's answer, the inhibition's cookie, reaches the program through its event
    // loop: on a loaded machine a program ended at once could still be waiting for it, and
    // then has nothing to give back (the service drops what a program held when it leaves
    // the bus).
    QTest::qWait(1000);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(service.waitFor(QStringLiteral("^screensaver UnInhibit "), 3000), qPrintable(service.lines().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestIdleInhibition)
#include "tst_idleinhibition.moc"
