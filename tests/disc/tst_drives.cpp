// Directory drives with case-insensitive names, the command line and the drive map.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "desktop/commandline.h"
#include "disc/directoryroot.h"
#include "disc/drivesetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tuxelan;

namespace {

// QVERIFY leaves only this helper when the open fails, so the calling test carries on after the
// failure is recorded. The QFile closes on return, so the contents are on disk before the caller
// looks.
void makeFile(const QString &path, const QByteArray &bytes = "x")
{
    // Opening a file for writing does not create its directories, so the parent chain has to be
    // made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for each row added
// there. Slots run in the order they are declared.
class TestDrives : public QObject {
    Q_OBJECT
private slots:
    void namesIgnoreLetterCase_data();
    void namesIgnoreLetterCase();
    void namesDifferingOnlyInCaseKeepTheFirst();
    void writesAreSeenByLaterLookups();
    void unreadableDirectoryIsAnError();
    void commandLine_data();
    void commandLine();
    void driveMapFromOptions();
    void missingDirectoriesAreRefused_data();
    void missingDirectoriesAreRefused();
    void opticalMountsInOrder();
    void severalDiscsMakeOneDrive();
};

// The rows are read against the two files that namesIgnoreLetterCase() makes,
// /temp/Disk1/map/nrty.jpg and /temp/menu/fh.jpg. The three failing rows break at different
// places: the last name, a middle directory, and a name below a regular file.
void TestDrives::namesIgnoreLetterCase_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<bool>("present");
    QTest::newRow("as written") << "d:\\temp\\Disk1\\map\\nrty.jpg" << true;
    QTest::newRow("lower case directory") << "d:\\temp\\disk1\\map\\nrty.jpg" << true;
    QTest::newRow("upper case everything") << "d:\\TEMP\\DISK1\\MAP\\NRTY.JPG" << true;
    QTest::newRow("upper case extension") << "d:\\temp\\menu\\fh.JPG" << true;
    QTest::newRow("missing file") << "d:\\temp\\menu\\nothere.jpg" << false;
    QTest::newRow("missing directory") << "d:\\temp\\disk9\\map\\nrty.jpg" << false;
    // Walking into a regular file has to end as Absent, not Unreadable, because the test turns a
    // false "present" into Presence::Absent.
    QTest::newRow("file used as directory") << "d:\\temp\\menu\\fh.jpg\\x" << false;
}

void TestDrives::namesIgnoreLetterCase()
{
    QFETCH(QString, lookup);
    QFETCH(bool, present);
    QTemporaryDir disc;
    makeFile(disc.path() + QStringLiteral("/temp/Disk1/map/nrty.jpg"), "picture");
    makeFile(disc.path() + QStringLiteral("/temp/menu/fh.jpg"), "button");
    DriveMap drives;
    // The letter has to match the "d:" that every lookup row starts with.
    drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(disc.path()));
    FileServices files(drives);

    QCOMPARE(files.exists(lookup), present ? Presence::Present : Presence::Absent);
    // exists() and openRead() are checked with the same spelling, so a name that is reported
    // present but cannot be opened fails here.
    auto device = files.openRead(lookup);
    QCOMPARE(device != nullptr, present);
    // Both files were given contents, so an empty read means that the wrong thing was opened.
    if (device)
        QVERIFY(!device->readAll().isEmpty());
}

// The two names must be separate files, so this test depends on a temporary directory whose file
// system distinguishes case.
void TestDrives::namesDifferingOnlyInCaseKeepTheFirst()
{
    QTemporaryDir disc;
    makeFile(disc.path() + QStringLiteral("/temp/A.JPG"), "upper");
    makeFile(disc.path() + QStringLiteral("/temp/a.jpg"), "lower");
    DirectoryRoot root(disc.path());
    // The exact spelling wins; another spelling finds the first name in order.
    QCOMPARE(root.resolve({QStringLiteral("temp"), QStringLiteral("a.jpg")}), disc.path() + QStringLiteral("/temp/a.jpg"));
    // "A.jpg" matches neither file exactly. Upper case sorts before lower case in character order
    // ('A' is 0x41, 'a' is 0x61), so A.JPG is the one expected.
    QCOMPARE(root.resolve({QStringLiteral("temp"), QStringLiteral("A.jpg")}), disc.path() + QStringLiteral("/temp/A.JPG"));
}

void TestDrives::writesAreSeenByLaterLookups()
{
    QTemporaryDir work;
    // The second argument makes the root writable; the root built without it further down refuses
    // to write.
    DirectoryRoot root(work.path(), true);
    QCOMPARE(root.probe({QStringLiteral("01.JPG")}), Presence::Absent); // builds the index
    QVERIFY(root.writeFile({QStringLiteral("01.jpg")}, "one"));
    // The spelling probed before the write is asked for again, so an index still holding the
    // earlier answer would report Absent.
    QCOMPARE(root.probe({QStringLiteral("01.JPG")}), Presence::Present);
    // A second write under another spelling replaces the same file.
    QVERIFY(root.writeFile({QStringLiteral("01.JPG")}, "two"));
    // The spelling of the first write is kept. Had the second write created its own file, the
    // listing would hold both 01.JPG and 01.jpg.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{QStringLiteral("01.jpg")});
    QVERIFY(root.remove({QStringLiteral("01.jpg")}));
    QCOMPARE(root.probe({QStringLiteral("01.JPG")}), Presence::Absent);
    // A read-only root never writes.
    DirectoryRoot disc(work.path());
    // The directory itself can still be written by this process, so the refusal has to come from
    // the root and not from file permissions.
    QVERIFY(!disc.writeFile({QStringLiteral("02.jpg")}, "x"));
    QVERIFY(!QFile::exists(work.path() + QStringLiteral("/02.jpg")));
}

void TestDrives::unreadableDirectoryIsAnError()
{
    // Root can list a directory whatever its mode, so the expected Unreadable would never appear.
    if (::geteuid() == 0)
        QSKIP("permissions do not apply to root");
    QTemporaryDir disc;
    makeFile(disc.path() + QStringLiteral("/temp/map/x.jpg"));
    // Empty permissions remove all access to "temp", so nothing beneath it can be looked up.
    QFile::setPermissions(disc.path() + QStringLiteral("/temp"), QFileDevice::Permissions());
    DirectoryRoot root(disc.path());
    // song.jpg was never made, but with "temp" closed its absence cannot be established. The
    // answer therefore has to be Unreadable and not Absent.
    QCOMPARE(root.probe({QStringLiteral("temp"), QStringLiteral("map"), QStringLiteral("song.jpg")}), Presence::Unreadable);
    // Owner access has to return before the QTemporaryDir goes out of scope, or its destructor
    // could not delete the tree.
    QFile::setPermissions(disc.path() + QStringLiteral("/temp"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestDrives::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("summary"); // discs | drives | windowed

    QTest::newRow("nothing") << QStringList{} << true << "||0";
    QTest::newRow("disc") << QStringList{"--disc", "/media/cd"} << true << "/media/cd||0";
    QTest::newRow("disc with =") << QStringList{"--disc=/media/cd"} << true << "/media/cd||0";
    // The letter comes out in lower case, E=/x giving e=/x. In the one-word form only the first
    // "=" ends the option name, so --drive=c=/y carries the value c=/y.
    QTest::newRow("drives") << QStringList{"--drive", "E=/x", "--drive=c=/y", "--windowed"} << true << "|e=/x,c=/y|1";
    QTest::newRow("disc without path") << QStringList{"--disc"} << false << "";
    QTest::newRow("drive b") << QStringList{"--drive", "b=/x"} << false << "";
    QTest::newRow("drive without =") << QStringList{"--drive", "e/x"} << false << "";
    // The two letters differ only in case, so the duplicate is found only if they are compared
    // without regard to it.
    QTest::newRow("drive twice") << QStringList{"--drive", "e=/x", "--drive", "E=/y"} << false << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << "";
}

void TestDrives::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(QString, summary);
    QString error;
    const auto parsed = CommandLine::parse(arguments, &error);
    QCOMPARE(parsed.has_value(), valid);
    // Rejected rows stop here after checking that a reason was given, so their empty summary is
    // never compared.
    if (!parsed) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QStringList drives;
    for (const auto &drive : parsed->drives)
        drives.append(QString(drive.letter) + QLatin1Char('=') + drive.path);
    // An unset windowed option counts as 0, so the summary cannot tell "not given" from an
    // explicit false.
    QCOMPARE(parsed->discs.join(QLatin1Char(',')) + QLatin1Char('|') + drives.join(QLatin1Char(',')) + QLatin1Char('|')
                 + QString::number(parsed->windowed.value_or(false)),
             summary);
}

void TestDrives::driveMapFromOptions()
{
    QTemporaryDir a, b, c, mounted;
    // The directory for c: is placed under XDG_DATA_HOME, so this has to be set before build() to
    // keep the test out of the user's own data. The variable lasts for the whole process.
    qputenv("XDG_DATA_HOME", QFile::encodeName(c.path()));
    CommandLine options;
    options.drives.append({QLatin1Char('d'), a.path()});
    options.discs.append(b.path());
    // The proc row must not become a drive; only the iso9660 mount should.
    const QByteArray mounts = "proc /proc proc rw 0 0\n/dev/sr0 " + QFile::encodeName(mounted.path())
                              + " iso9660 ro 0 0\n";
    QString error;
    const auto result = DriveSetup::build(options, mounts, &error);
    QVERIFY2(result, qPrintable(error));
    // c: is there without being asked for, d: comes from the drive option, e: from the disc option
    // and f: from the mount table.
    QCOMPARE(result->drives.letters(), (QList<QChar>{QLatin1Char('c'), QLatin1Char('d'), QLatin1Char('e'), QLatin1Char('f')}));
    QCOMPARE(result->drives.root(QLatin1Char('d'))->describe(), a.path());
    QCOMPARE(result->drives.root(QLatin1Char('e'))->describe(), b.path()); // the first free letter from d:
    QCOMPARE(result->drives.root(QLatin1Char('f'))->describe(), mounted.path());
    const QString driveC = c.path() + QStringLiteral("/tuxelan/drive_c");
    QCOMPARE(result->drives.root(QLatin1Char('c'))->describe(), driveC);
    // The mask leaves out Qt's "user" bits (0x0700), which describe the current user's access.
    // What remains must be owner access only, with nothing for group or others, as in mode 0700.
    QCOMPARE(QFileInfo(driveC).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(result->descriptions.first(), QStringLiteral("c: ") + driveC);
}

void TestDrives::missingDirectoriesAreRefused_data()
{
    QTest::addColumn<bool>("asDisc");
    QTest::addColumn<bool>("isFile");
    QTest::newRow("--disc missing") << true << false;
    QTest::newRow("--drive missing") << false << false;
    QTest::newRow("--disc is a file") << true << true;
}

void TestDrives::missingDirectoriesAreRefused()
{
    QFETCH(bool, asDisc);
    QFETCH(bool, isFile);
    QTemporaryDir dir;
    // This path is not created, so it stays missing unless the row asks for a file there.
    QString path = dir.path() + QStringLiteral("/nothing");
    if (isFile)
        makeFile(path);
    CommandLine options;
    if (asDisc)
        options.discs.append(path);
    else
        options.drives.append({QLatin1Char('e'), path});
    QString error;
    // The mount table is empty, so the bad path in the options is the only drive source that can
    // be at fault.
    QVERIFY(!DriveSetup::build(options, {}, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
}

void TestDrives::opticalMountsInOrder()
{
    // Mount tables write a space inside a path as the octal escape \040, which has to be decoded
    // to give "/media/My Disc".
    const QByteArray table = "/dev/sda1 / ext4 rw 0 0\n"
                             "/dev/sr1 /media/My\\040Disc udf ro 0 0\n"
                             "tmpfs /tmp tmpfs rw 0 0\n"
                             "/dev/sr0 /media/cdrom iso9660 ro 0 0\n";
    const auto mounts = DriveSetup::opticalMounts(table);
    // The ext4 and tmpfs rows are dropped. The rest keep the order of the table, so sr1 comes
    // before sr0 and nothing is sorted by device name.
    QCOMPARE(mounts.size(), 2);
    QCOMPARE(mounts.at(0).mountPoint, QStringLiteral("/media/My Disc"));
    QCOMPARE(mounts.at(1).mountPoint, QStringLiteral("/media/cdrom"));
}

void TestDrives::severalDiscsMakeOneDrive()
{
    QTemporaryDir first, second, home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    makeFile(first.path() + QStringLiteral("/temp/disk1/map/dx5/01-1.bmw"));
    makeFile(first.path() + QStringLiteral("/temp/map/song.jpg"), "first");
    makeFile(second.path() + QStringLiteral("/temp/DISK6/map/1-01.song"));
    makeFile(second.path() + QStringLiteral("/temp/map/song.jpg"), "second");
    CommandLine options;
    // The order of this list decides which disc answers for a path that both contain.
    options.discs = {first.path(), second.path()};
    QString error;
    const auto result = DriveSetup::build(options, {}, &error);
    QVERIFY2(result, qPrintable(error));
    // Both discs share d:, so no e: appears beside the default c:.
    QCOMPARE(result->drives.letters(), (QList<QChar>{QLatin1Char('c'), QLatin1Char('d')}));
    FileServices files(result->drives);
    QCOMPARE(files.exists(QStringLiteral("d:\\temp\\disk1\\map\\dx5\\01-1.bmw")), Presence::Present);
    // This file is only on the second disc, in a directory stored as DISK6, so the lookup has to
    // pass the first disc and ignore case as well.
    QCOMPARE(files.exists(QStringLiteral("d:\\temp\\Disk6\\map\\1-01.song")), Presence::Present);
    // Both discs hold this path, and the one listed first supplies the contents.
    QCOMPARE(files.readAll(QStringLiteral("d:\\temp\\map\\song.jpg")), QByteArray("first"));
    QVERIFY(result->descriptions.last().contains(QStringLiteral(" + ")));
}

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestDrives)
#include "tst_drives.moc"
