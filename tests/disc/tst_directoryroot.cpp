// A directory as a drive: what it refuses to read, and what of drive c: it removes.

#include "disc/directoryroot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tuxelan;

namespace {

// Opening with WriteOnly empties a file that exists already. The result is true only if the open
// succeeded and all the bytes were accepted, so a short write fails the QVERIFY around the call.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden is needed for names that begin with a dot, such as .tuxelan-written. Sorting by name
// gives a fixed order to compare whole lists against.
QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestDirectoryRoot : public QObject {
    Q_OBJECT
private slots:
    void onlyRegularFilesInsideTheDriveAreRead_data();
    void onlyRegularFilesInsideTheDriveAreRead();
    void onlyWhatTheProgramWroteIsRemoved();
};

// Each row puts a different kind of entry at the same path, temp/star.jpg, so only the kind can
// change the outcome.
void TestDirectoryRoot::onlyRegularFilesInsideTheDriveAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a picture") << QStringLiteral("file") << true;
    QTest::newRow("a link to a picture on the disc") << QStringLiteral("link inside") << true;
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << false;
    QTest::newRow("a link to /dev/zero") << QStringLiteral("link to a device") << false;
    QTest::newRow("a link to a file outside the disc") << QStringLiteral("link outside") << false;
}

void TestDirectoryRoot::onlyRegularFilesInsideTheDriveAreRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, readable);
    QTemporaryDir root;
    const QString disc = root.path() + QStringLiteral("/disc");
    QVERIFY(QDir().mkpath(disc + QStringLiteral("/temp")));
    QVERIFY(writeBytes(disc + QStringLiteral("/temp/other.jpg"), "picture"));
    // Beside the disc directory, not under it: the target for the link that leads out of the
    // drive.
    QVERIFY(writeBytes(root.path() + QStringLiteral("/private.txt"), "the user's"));
    const QByteArray star = QFile::encodeName(disc + QStringLiteral("/temp/star.jpg"));
    // A relative link resolves from the directory that holds it, so "other.jpg" here means
    // temp/other.jpg, inside the drive.
    if (kind == QLatin1String("file"))
        QVERIFY(writeBytes(QFile::decodeName(star), "picture"));
    else if (kind == QLatin1String("link inside"))
        QVERIFY(::symlink("other.jpg", star.constData()) == 0);
    else if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(star.constData(), 0600) == 0);
    else if (kind == QLatin1String("link to a device"))
        QVERIFY(::symlink("/dev/zero", star.constData()) == 0);
    else
        QVERIFY(::symlink(QFile::encodeName(root.path() + QStringLiteral("/private.txt")).constData(), star.constData()) == 0);

    DirectoryRoot drive(disc);
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QIODevice> file = drive.openRead({QStringLiteral("temp"), QStringLiteral("star.jpg")});
    // A refusal is a null pointer. QCOMPARE returns from the test on a mismatch, so /dev/zero, if
    // it were opened, would never reach readAll, which would find no end to it.
    QCOMPARE(bool(file), readable);
    if (file)
        QCOMPARE(file->readAll(), QByteArray("picture"));
    QVERIFY2(clock.elapsed() < 1000, "the open waited"); // a FIFO without a writer would block for good
}

void TestDirectoryRoot::onlyWhatTheProgramWroteIsRemoved()
{
    // A folder the user gave as drive c: that holds pictures of their own under the
    // working files' names, in any letter case.
    QTemporaryDir driveC;
    // Both files are in place before the first DirectoryRoot exists, so neither can count as
    // written by it.
    QVERIFY(writeBytes(driveC.filePath(QStringLiteral("01.jpg")), "the user's drawing"));
    QVERIFY(writeBytes(driveC.filePath(QStringLiteral("End.bmp")), "the user's picture"));
    const QStringList working{QStringLiteral("01.jpg"), QStringLiteral("02.jpg"), QStringLiteral("end.bmp")};

    {
        DirectoryRoot drive(driveC.path(), true);
        // 01.jpg is on the list and End.bmp matches end.bmp but for case, yet the count is 0: a
        // matching name alone is no ground for removal.
        QCOMPARE(drive.removeLeftovers(working), 0); // at start
        QVERIFY(drive.writeFile({QStringLiteral("02.jpg")}, "working file"));
        QCOMPARE(entries(driveC.path()),
                 (QStringList{QStringLiteral(".tuxelan-written"), QStringLiteral("01.jpg"), QStringLiteral("02.jpg"),
                              QStringLiteral("End.bmp")}));
        // The exit sequence: the user's files are not the program's to delete.
        QVERIFY(!drive.remove({QStringLiteral("01.jpg")}));
        QVERIFY(!drive.remove({QStringLiteral("end.bmp")}));
        QVERIFY(drive.remove({QStringLiteral("02.jpg")}));
    }
    // With 02.jpg removed and the drive object gone, .tuxelan-written must have gone as well.
    QCOMPARE(entries(driveC.path()), (QStringList{QStringLiteral("01.jpg"), QStringLiteral("End.bmp")}));

    // A run killed after writing: the next start removes what it wrote, and only that.
    {
        // No remove() before the scope ends: destroying the object has to leave 02.jpg behind, or
        // the next start would find nothing to count.
        DirectoryRoot drive(driveC.path(), true);
        QVERIFY(drive.writeFile({QStringLiteral("02.jpg")}, "working file"));
    }
    DirectoryRoot next(driveC.path(), true);
    // All three names match a file by now, but only 02.jpg was written through a drive, hence 1.
    QCOMPARE(next.removeLeftovers(working), 1);
    QCOMPARE(entries(driveC.path()), (QStringList{QStringLiteral("01.jpg"), QStringLiteral("End.bmp")}));
    // The names alone would not show a file emptied or overwritten; the 18 bytes put there at the
    // start must still be its size.
    QCOMPARE(QFile(driveC.filePath(QStringLiteral("01.jpg"))).size(), qint64(qstrlen("the user's drawing")));
}

QTEST_GUILESS_MAIN(TestDirectoryRoot)
#include "tst_directoryroot.moc"
