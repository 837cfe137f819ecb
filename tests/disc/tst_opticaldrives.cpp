// Discs read in place from device nodes, and the look at the machine's optical drives
// when no drive letter holds the disc. The scan is given its list of drives: image files
// and device nodes stand in for /dev/sr0 and its like. Loop devices holding the sample
// image are made where the tests may make them (as root, with losetup).

#include "core/appstate.h"
#include "core/disclocator.h"
#include "core/fileservices.h"
#include "disc/drivesetup.h"
#include "disc/imageroot.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;

namespace {

// Checks reading the disc from device nodes at three depths: the drive scan by itself, the scan
// filling a drive letter that LocateDisc then finds, and the whole program run on a loop device.
// initTestCase runs first and builds a second, different disc in m_dir; the scan's table and the
// drive letter test both use it through m_other. The sample image's path comes from the
// environment; when it names no existing file, initTestCase skips and none of the tests run. The
// loop device test skips by itself where no such device can be made.
QString sampleImage() { return qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"); }

// A loop device over an image, read-only, detached when it goes.
class LoopDevice {
public:
    // Leaves either a device path or a reason, so a caller tests device() for emptiness and
    // reports why().
    explicit LoopDevice(const QString &image)
    {
        // Given a list of directories, findExecutable searches those instead of PATH, which for an
        // ordinary user often lacks the sbin directories.
        const QString losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"),
                                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (losetup.isEmpty()) {
            m_why = QStringLiteral("losetup is not installed");
            return;
        }
        QProcess process;
        process.start(losetup, {QStringLiteral("--find"), QStringLiteral("--show"), QStringLiteral("--read-only"), image});
        // waitForFinished is also false when the process could not start or took over 20 seconds,
        // so the exit code is only consulted after a real finish.
        if (!process.waitForFinished(20000) || process.exitCode() != 0) {
            m_why = QStringLiteral("losetup cannot make a loop device here (it takes root and /dev/loop-control): %1")
                        .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
            return;
        }
        // With --show, losetup prints the node it picked and a newline: "/dev/loop0\n" becomes
        // "/dev/loop0".
        m_device = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        m_losetup = losetup;
    }
    ~LoopDevice()
    {
        // An empty m_device means the constructor gave up, and there is nothing to detach.
        if (!m_device.isEmpty())
            QProcess::execute(m_losetup, {QStringLiteral("--detach"), m_device});
    }
    const QString &device() const { return m_device; }
    const QString &why() const { return m_why; }

private:
    QString m_losetup;
    QString m_device;
    QString m_why;
};

// An ISO image of a tree with one file: some other disc.
QString otherDiscImage(const QTemporaryDir &dir)
{
    const QString tree = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(tree + QStringLiteral("/docs"));
    QFile file(tree + QStringLiteral("/docs/readme.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write("another disc\n") < 0)
        return {};
    // Closing flushes QFile's buffer; otherwise xorriso, a separate process, could read an empty
    // file.
    file.close();
    const QString image = dir.filePath(QStringLiteral("other.iso"));
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
                                              QStringLiteral("-R"), QStringLiteral("-o"), image, tree});
    // The condition covers both tests: the path is returned only if xorriso finished within 30
    // seconds with exit code 0, and any failure gives an empty string.
    return xorriso.waitForFinished(30000) && xorriso.exitCode() == 0 ? image : QString();
}

} // namespace

class TestOpticalDrives : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scanTakesTheFirstDriveWithTheDisc_data();
    void scanTakesTheFirstDriveWithTheDisc();
    void noDriveLetterHoldsTheDiscThenTheScannedOneDoes();
    void loopDeviceIsReadInPlace();

private:
    QTemporaryDir m_dir;
    QString m_other;
};

void TestOpticalDrives::initTestCase()
{
    if (!QFileInfo::exists(sampleImage()))
        QSKIP("the sample disc's image has not been built (xorriso is missing)");
    QVERIFY(m_dir.isValid());
    // Needs m_dir to be valid, and must come before the data function, which puts m_other in its
    // first row.
    m_other = otherDiscImage(m_dir);
    QVERIFY2(!m_other.isEmpty(), "xorriso did not write the other disc");
}

void TestOpticalDrives::scanTakesTheFirstDriveWithTheDisc_data()
{
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<QByteArray>("mounts");
    QTest::addColumn<QString>("taken"); // empty: none
    QTest::addColumn<QStringList>("notes");

    const QString image = sampleImage();
    // Nothing creates this file, so it stands for a drive whose node does not exist.
    const QString missing = m_dir.filePath(QStringLiteral("sr9"));
    // The right disc comes last, so each of the three before it must be passed over with its own
    // note, in list order; the drive taken adds none.
    QTest::newRow("the disc after an empty drive and another disc")
        << QStringList{missing, QStringLiteral("/dev/null"), m_other, image} << QByteArray() << image
        << QStringList{missing + QStringLiteral(": no such device"), QStringLiteral("/dev/null: no disc in the drive"),
                       m_other + QStringLiteral(": another disc (it has no temp/map/song.jpg)")};
    QTest::newRow("the first of two with the disc") << QStringList{image, image} << QByteArray() << image << QStringList{};
    // The mounts text has the layout of /proc/mounts. The image holds the right disc, so only its
    // line there keeps it from being taken.
    QTest::newRow("a mounted drive is left alone")
        << QStringList{image} << QByteArray(QFile::encodeName(image) + " /media/cdrom iso9660 ro 0 0\n") << QString()
        << QStringList{image + QStringLiteral(": mounted, and so one of the drives above")};
    QTest::newRow("no drive at all") << QStringList{} << QByteArray() << QString() << QStringList{};
}

void TestOpticalDrives::scanTakesTheFirstDriveWithTheDisc()
{
    QFETCH(QStringList, drives);
    QFETCH(QByteArray, mounts);
    QFETCH(QString, taken);
    QFETCH(QStringList, notes);
    const DriveSetup::DriveScan scan = DriveSetup::scanOpticalDrives(drives, mounts);
    QCOMPARE(scan.device, taken);
    QCOMPARE(bool(scan.disc), !taken.isEmpty());
    QCOMPARE(scan.notes, notes);
    // "MAP" is in capitals while the scan's note says "map": names on the disc must be found
    // whatever their case.
    if (scan.disc)
        QCOMPARE(scan.disc->probe({QStringLiteral("temp"), QStringLiteral("MAP"), QStringLiteral("song.jpg")}),
                 Presence::Present);
}

void TestOpticalDrives::noDriveLetterHoldsTheDiscThenTheScannedOneDoes()
{
    QTemporaryDir home;
    DriveRequest commandLine;
    commandLine.drives.append({QLatin1Char('c'), home.path()});
    commandLine.drives.append({QLatin1Char('e'), m_other}); // a drive letter with another disc
    QString error;
    auto result = DriveSetup::build(commandLine, {}, &error);
    QVERIFY2(result, qPrintable(error));
    // c and e are taken, so the scanned disc is expected at d. The path /dev/null comes first to
    // show that the scan goes on past an empty drive.
    DriveSetup::addOpticalDriveWithTheDisc(*result, {QStringLiteral("/dev/null"), sampleImage()}, {});
    QCOMPARE(result->opticalDriveNotes, QStringList{QStringLiteral("/dev/null: no disc in the drive")});
    // Made after the scan has added its drive, because LocateDisc looks through the drives given
    // here.
    const FileServices files(result->drives);
    AppState state;
    QCOMPARE(LocateDisc(files, state).outcome, LocateResult::Found);
    QCOMPARE(state.DiscDrive, QStringLiteral("d"));
    QVERIFY(result->descriptions.contains(QStringLiteral("d: ") + sampleImage()));

    // Where a letter holds the disc, no drive is looked at.
    auto found = DriveSetup::build(commandLine, {}, &error);
    // f gets the right disc while e still holds the other one, so a letter already has what the
    // scan would look for.
    found->drives.map(QLatin1Char('f'), ImageRoot::open(sampleImage(), &error));
    // Had /dev/null been looked at, it would have left its "no disc in the drive" note; empty
    // notes therefore prove that the scan never started.
    DriveSetup::addOpticalDriveWithTheDisc(*found, {QStringLiteral("/dev/null")}, {});
    QCOMPARE(found->opticalDriveNotes, QStringList{});
    QVERIFY(!found->drives.isMapped(QLatin1Char('d')));
}

void TestOpticalDrives::loopDeviceIsReadInPlace()
{
    // Declared first so that it is destroyed last: the roots and the process below are gone before
    // the device is detached.
    const LoopDevice loop(sampleImage());
    if (loop.device().isEmpty())
        QSKIP(qPrintable(loop.why()));
    QString error;
    auto root = ImageRoot::open(loop.device(), &error);
    QVERIFY2(root, qPrintable(error));
    auto image = ImageRoot::open(sampleImage(), &error);
    // The same image read by both ways must give the same number of entries, and below, the same
    // bytes for a whole clip.
    QCOMPARE(root->entryCount(), image->entryCount());
    const QStringList clip{QStringLiteral("temp"), QStringLiteral("star.avi")};
    QCOMPARE(root->openRead(clip)->readAll(), image->openRead(clip)->readAll());

    // The program as the user runs it, on the device node.
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both directories point into a temporary one, so the run neither picks up nor changes the
    // user's own data and settings.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--check"), QStringLiteral("--disc"), loop.device()});
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    QCOMPARE(process.exitCode(), 0);
    // On failure the message shows the first 300 characters, where the drives are expected; the
    // next check shows the last 300, for the closing summary.
    QVERIFY2(out.contains(QStringLiteral("d: ") + loop.device()), qPrintable(out.left(300)));
    QVERIFY2(out.trimmed().endsWith(QStringLiteral("of chapters 1-8 are present and readable")), qPrintable(out.right(300)));
}

// The guiless main makes a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestOpticalDrives)
#include "tst_opticaldrives.moc"
