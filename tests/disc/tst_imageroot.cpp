// Disc images as drives: the same answers as the directory they were made from,
// several discs as one drive, and damaged images.

#include "support/discimages.h"
#include "disc/unionroot.h"
#include "disc/directoryroot.h"
#include "disc/imageroot.h"
#include "sampledisc/filelist.h"
#include "support/fakeroot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using namespace tuxelan;
using namespace tuxelan::testing;

namespace {

// Opening with WriteOnly truncates, so an existing image can be replaced in place. Empty bytes
// still leave a file of length zero, which the empty.wav entry and the empty image rely on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small disc: a few directories in mixed case and a file larger than a read.
struct Tree {
    // The directory is deleted with the Tree, so a Tree has to outlive every DirectoryRoot or
    // image build that uses its path.
    QTemporaryDir dir;
    Tree()
    {
        writeFile(dir.path() + QStringLiteral("/temp/map/song.jpg"), "marker");
        // 3000 bytes fill one 2048-byte block and 952 bytes of the next, so reading whole blocks
        // without trimming to the file's size would show.
        writeFile(dir.path() + QStringLiteral("/temp/Disk1/map/nrty.jpg"), randomBytes(3000, 1));
        writeFile(dir.path() + QStringLiteral("/temp/menu/fh.jpg"), randomBytes(10, 2));
        // 300000 bytes take 147 blocks of 2048, the last only partly filled.
        writeFile(dir.path() + QStringLiteral("/temp/disk3/avi/2a/01.avi"), randomBytes(300000, 3));
        writeFile(dir.path() + QStringLiteral("/temp/wave/empty.wav"), QByteArray());
    }
    QString path() const { return dir.path(); }
};

// Roots take a path as a list of names without a drive letter, so the tails are cut at each
// backslash.
QStringList split(const QString &tail) { return tail.split(QLatin1Char('\\')); }

// No expected result is stored here: the tests ask a DirectoryRoot over the same tree and require
// the image to agree. The list mixes exact and changed case, an empty file, a directory, missing
// names and a name below a regular file.
const QStringList kTails{
    QStringLiteral("temp\\map\\song.jpg"),         QStringLiteral("TEMP\\MAP\\SONG.JPG"),
    QStringLiteral("temp\\Disk1\\map\\nrty.jpg"),   QStringLiteral("temp\\disk1\\map\\nrty.jpg"),
    QStringLiteral("temp\\menu\\fh.JPG"),          QStringLiteral("temp\\disk3\\avi\\2a\\01.avi"),
    QStringLiteral("temp\\wave\\empty.wav"),       QStringLiteral("temp\\menu"),
    QStringLiteral("temp\\menu\\missing.jpg"),     QStringLiteral("temp\\disk9\\map\\x.jpg"),
    QStringLiteral("temp\\menu\\fh.jpg\\below"),
};

} // namespace

class TestImageRoot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersAsTheDirectory_data();
    void answersAsTheDirectory();
    void readsAtAnyOffsetFromSeveralThreads();
    void refusesDamagedImages_data();
    void refusesDamagedImages();
    void entryOutsideTheImageIsUnreadable();
    void severalDiscsAsOneDrive();
    void sampleDiscImageAnswersAsItsDirectory();
    void rawImagesAndCueSheets();
};

// A skip inside initTestCase() skips every test of the class, including those that need no image
// built.
void TestImageRoot::initTestCase()
{
    if (!haveXorriso())
        QSKIP("needs xorriso to make images");
}

// The options decide which name records the image carries. With none there are only the plain ISO
// names, such as "FH.JPG;1", and lookups have to succeed from those as well.
void TestImageRoot::answersAsTheDirectory_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("Joliet and Rock Ridge") << QStringList{"-J", "-R"};
    QTest::newRow("Rock Ridge") << QStringList{"-R"};
    QTest::newRow("Joliet") << QStringList{"-J"};
    QTest::newRow("plain ISO 9660") << QStringList{};
}

void TestImageRoot::answersAsTheDirectory()
{
    QFETCH(QStringList, options);
    Tree tree;
    QTemporaryDir out;
    const QString image = out.path() + QStringLiteral("/disc.iso");
    const QString failure = makeImage(tree.path(), image, options);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QString error;
    auto root = ImageRoot::open(image, &error);
    QVERIFY2(root, qPrintable(error));
    // The directory the image was made from serves as the reference for every answer.
    DirectoryRoot directory(tree.path());

    for (const QString &tail : kTails) {
        QCOMPARE(root->probe(split(tail)), directory.probe(split(tail)));
        auto fromImage = root->openRead(split(tail));
        auto fromDirectory = directory.openRead(split(tail));
        QCOMPARE(fromImage != nullptr, fromDirectory != nullptr);
        // The tail "temp\menu" names a directory, which has no contents to compare, so only the
        // probe and the null check apply to it.
        if (fromImage && fromDirectory && !QFileInfo(directory.resolve(split(tail))).isDir()) {
            // The size is compared separately because readAll() alone would not show a device that
            // reports a wrong length.
            QCOMPARE(fromImage->size(), fromDirectory->size());
            QCOMPARE(fromImage->readAll(), fromDirectory->readAll());
        }
    }
}

void TestImageRoot::readsAtAnyOffsetFromSeveralThreads()
{
    Tree tree;
    QTemporaryDir out;
    const QString image = out.path() + QStringLiteral("/disc.iso");
    QVERIFY(makeImage(tree.path(), image, {QStringLiteral("-J"), QStringLiteral("-R")}).isEmpty());
    auto root = ImageRoot::open(image, nullptr);
    QVERIFY(root);
    const QByteArray expected = readFile(tree.path() + QStringLiteral("/temp/disk3/avi/2a/01.avi"));
    const QStringList tail = split(QStringLiteral("temp\\disk3\\avi\\2a\\01.avi"));

    // Each thread reads its own device at random offsets and lengths.
    QList<int> seeds{1, 2, 3, 4, 5, 6, 7, 8};
    // blockingMapped() returns only when every seed has been handled, so the lambda can capture
    // locals by reference. It reports a bool, since QVERIFY's plain return would not compile in
    // it, and the results are checked afterwards on the test's own thread.
    const QList<bool> results = QtConcurrent::blockingMapped(seeds, [&](int seed) {
        auto device = root->openRead(tail);
        // Seeking needs a random-access device, so a sequential one counts as a failure.
        if (!device || device->isSequential())
            return false;
        // Each seed is fixed, so a failing sequence of offsets can be repeated.
        QRandomGenerator random(seed);
        for (int i = 0; i < 200; ++i) {
            const qint64 at = random.bounded(int(expected.size()));
            // Offsets run from 0 to 299999 and lengths from 0 to 69999, so some reads pass the
            // end. At offset 299990 with length 100, mid() gives 10 bytes and the device has to
            // give the same short read.
            const qint64 length = random.bounded(70000);
            if (!device->seek(at))
                return false;
            if (device->read(length) != expected.mid(at, length))
                return false;
        }
        // Seeking to exactly the end is allowed, and a read from there gives nothing.
        return device->seek(expected.size()) && device->read(10).isEmpty();
    });
    for (bool ok : results)
        QVERIFY(ok);
}

// Each number selects a case of the switch in refusesDamagedImages(), so the two have to be
// changed together.
void TestImageRoot::refusesDamagedImages_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("empty file") << 0;
    QTest::newRow("cut after the system area") << 1;
    QTest::newRow("cut in the middle") << 2;
    QTest::newRow("garbage") << 3;
    QTest::newRow("a picture named .iso") << 4;
    QTest::newRow("a directory") << 5;
    QTest::newRow("no such file") << 6;
}

void TestImageRoot::refusesDamagedImages()
{
    QFETCH(int, damage);
    Tree tree;
    QTemporaryDir out;
    const QString good = out.path() + QStringLiteral("/good.iso");
    QVERIFY(makeImage(tree.path(), good, {QStringLiteral("-J"), QStringLiteral("-R")}).isEmpty());
    const QByteArray bytes = readFile(good);
    QString path = out.path() + QStringLiteral("/damaged.iso");
    switch (damage) {
    case 0: writeFile(path, {}); break;
    // The system area is the first 16 blocks, 32768 bytes. The cut leaves only 100 bytes of the
    // first volume descriptor behind it.
    case 1: writeFile(path, bytes.left(16 * 2048 + 100)); break;
    case 2: writeFile(path, bytes.left(bytes.size() / 3)); break;
    // The garbage has the length of a good image, so a check of the size alone would not reject
    // it.
    case 3: writeFile(path, randomBytes(bytes.size(), 9)); break;
    case 4: writeFile(path, QByteArray("\xff\xd8\xff\xe0", 4) + randomBytes(60000, 4)); break;
    // The tree is a directory that exists, so this checks that a path which is present but not a
    // file is refused.
    case 5: path = tree.path(); break;
    case 6: path = out.path() + QStringLiteral("/none.iso"); break;
    }
    QString error;
    auto root = ImageRoot::open(path, &error);
    // Only the image cut to a third may open; in every other case a root that opens is a failure.
    if (damage == 2 && root) {
        // Cut where only file contents are lost, the tree may still be whole: then
        // the files past the cut cannot be read, and nothing breaks.
        auto device = root->openRead(split(QStringLiteral("temp\\disk3\\avi\\2a\\01.avi")));
        // 300000 is the full length of 01.avi, so either no device or a shorter read is accepted.
        QVERIFY(!device || device->readAll().size() < 300000);
        return;
    }
    QVERIFY(!root);
    // The message has to name the path, so that the user can tell which image was refused.
    QVERIFY2(error.contains(path), qPrintable(error));
}

void TestImageRoot::entryOutsideTheImageIsUnreadable()
{
    Tree tree;
    QTemporaryDir out;
    const QString image = out.path() + QStringLiteral("/disc.iso");
    QVERIFY(makeImage(tree.path(), image, {}).isEmpty()); // plain names: "FH.JPG;1"
    QByteArray bytes = readFile(image);
    // Point the directory record of FH.JPG far past the end of the image.
    const qsizetype name = bytes.indexOf("FH.JPG;1");
    // indexOf() gives -1 when the name is missing, and the subtraction below needs at least 33
    // bytes in front of it.
    QVERIFY(name > 33);
    // In an ISO 9660 directory record the name starts at byte 33, so stepping back by that much
    // finds the start of the record.
    const qsizetype record = name - 33;
    // This is block 16777200, about 34 GB into the image at 2048 bytes a block, far beyond what
    // this tree produces.
    const quint32 far = 0x00FFFFF0;
    // The record stores its start block twice, little-endian at byte 2 and big-endian at byte 6.
    // Both are changed so that the two copies still agree.
    qToLittleEndian<quint32>(far, bytes.data() + record + 2);
    qToBigEndian<quint32>(far, bytes.data() + record + 6);
    writeFile(image, bytes);

    QString error;
    auto root = ImageRoot::open(image, &error);
    QVERIFY2(root, qPrintable(error));
    // The directory record is still in place, so the name is found; only opening the contents has
    // to fail.
    QCOMPARE(root->probe(split(QStringLiteral("temp\\menu\\fh.jpg"))), Presence::Present);
    QVERIFY(!root->openRead(split(QStringLiteral("temp\\menu\\fh.jpg"))));
    // One bad record must not affect its neighbours, so another file still has to read correctly.
    auto other = root->openRead(split(QStringLiteral("temp\\map\\song.jpg")));
    QVERIFY(other);
    QCOMPARE(other->readAll(), QByteArray("marker"));
}

void TestImageRoot::severalDiscsAsOneDrive()
{
    auto first = std::make_shared<tuxelan::testing::FakeRoot>(QStringLiteral("disc 1"));
    auto second = std::make_shared<tuxelan::testing::FakeRoot>(QStringLiteral("disc 2"));
    first->add(QStringLiteral("temp\\map\\song.jpg"), "first");
    first->add(QStringLiteral("temp\\disk1\\map\\dx5\\01-1.bmw"));
    second->add(QStringLiteral("temp\\map\\song.jpg"), "second");
    second->add(QStringLiteral("temp\\Disk6\\map\\1-01.song"), "six");
    // The union shares ownership of its members, so the test can keep "first" and change its state
    // later. The order of the list is the order of lookup.
    UnionRoot both({first, second});

    QCOMPARE(both.probe(split(QStringLiteral("temp\\disk1\\map\\dx5\\01-1.bmw"))), Presence::Present);
    QCOMPARE(both.probe(split(QStringLiteral("temp\\disk6\\map\\1-01.song"))), Presence::Present);
    QCOMPARE(both.openRead(split(QStringLiteral("temp\\disk6\\map\\1-01.song")))->readAll(), QByteArray("six"));
    QCOMPARE(both.openRead(split(QStringLiteral("temp\\map\\song.jpg")))->readAll(), QByteArray("first"));
    QCOMPARE(both.probe(split(QStringLiteral("temp\\map\\none.jpg"))), Presence::Absent);
    QCOMPARE(both.describe(), QStringLiteral("disc 1 + disc 2"));
    // A member that cannot be read before any has the file makes the drive fail.
    first->setUnreadable(true);
    // The same lookup was Present a few lines above. The first disc might hold its own copy, which
    // would win, so the second disc's file must not be given in its place.
    QCOMPARE(both.probe(split(QStringLiteral("temp\\disk6\\map\\1-01.song"))), Presence::Unreadable);
}

void TestImageRoot::sampleDiscImageAnswersAsItsDirectory()
{
    const QString imagePath = qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE");
    // An unset variable gives an empty path, which does not exist, so that also leads to the skip.
    if (!QFile::exists(imagePath))
        QSKIP("the sample disc's image has not been built");
    QString error;
    auto image = ImageRoot::open(imagePath, &error);
    QVERIFY2(image, qPrintable(error));
    DirectoryRoot directory(qEnvironmentVariable("TUXELAN_SAMPLE_DISC"));
    const auto list = sampledisc::FileList::load();
    // With an empty list the loop would compare nothing and the test would pass without checking
    // anything.
    QVERIFY(!list.entries().isEmpty());
    int compared = 0;
    for (const auto &entry : list.entries()) {
        // As the program spells it, in upper case, and as the disc spells it.
        for (const QString &spelling : {entry.programPath, entry.programPath.toUpper(), entry.discPath}) {
            const QStringList tail = split(spelling);
            QCOMPARE(image->probe(tail), Presence::Present);
            QCOMPARE(directory.probe(tail), Presence::Present);
        }
        // Names are checked for every entry, but contents only for entries 0, 25, 50 and so on,
        // which limits how much is read.
        if (compared++ % 25 == 0)
            QCOMPARE(image->openRead(split(entry.programPath))->readAll(), directory.openRead(split(entry.programPath))->readAll());
        // One more letter at the end has to make the name unknown, so a lookup that matched only
        // the beginning would fail.
        QCOMPARE(image->probe(split(entry.programPath + QStringLiteral("x"))), Presence::Absent);
    }
}

// A raw image of a data disc: each 2048-byte block in a 2352-byte mode 1 sector.
QByteArray rawSectors(const QByteArray &iso)
{
    QByteArray raw;
    // Each sector is 12 bytes of sync, 3 of address, 1 of mode, 2048 of data and 288 of trailer,
    // 2352 in all. The input has to be a multiple of 2048 bytes, or the last sector comes out
    // short.
    for (qsizetype at = 0; at < iso.size(); at += 2048) {
        // Sector addresses start two seconds in, at 75 sectors a second, so block 0 has the
        // address 150, written 00:02:00.
        const int lba = int(at / 2048) + 150;
        // Each decimal digit takes four bits, so 42 becomes 0x42.
        auto bcd = [](int v) { return char(((v / 10) << 4) | (v % 10)); };
        raw.append('\0');
        raw.append(QByteArray(10, '\xff'));
        raw.append('\0');
        // Minutes, seconds and frames follow in that order. Block 4385 gives 4535, which is 1
        // minute, 0 seconds and 35 frames.
        raw.append(bcd(lba / (75 * 60)));
        raw.append(bcd((lba / 75) % 60));
        raw.append(bcd(lba % 75));
        raw.append('\1');
        raw.append(iso.mid(at, 2048));
        // The room for error detection and correction stays zero, so these images open only while
        // the reader does not insist on valid check bytes.
        raw.append(QByteArray(288, '\0'));
    }
    return raw;
}

void TestImageRoot::rawImagesAndCueSheets()
{
    Tree tree;
    QTemporaryDir out;
    const QString iso = out.path() + QStringLiteral("/disc.iso");
    QVERIFY(makeImage(tree.path(), iso, {QStringLiteral("-J"), QStringLiteral("-R")}).isEmpty());
    writeFile(out.path() + QStringLiteral("/disc.bin"), rawSectors(readFile(iso)));
    // The sheet names the image without a directory, so it has to be looked up next to the sheet
    // and not in the working directory.
    writeFile(out.path() + QStringLiteral("/disc.cue"), "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    writeFile(out.path() + QStringLiteral("/elsewhere.cue"), "FILE \"../../etc/passwd\" BINARY\n");
    writeFile(out.path() + QStringLiteral("/empty.cue"), "REM nothing\n");
    DirectoryRoot directory(tree.path());
    for (const QString &name : {QStringLiteral("disc.bin"), QStringLiteral("disc.cue")}) {
        QString error;
        auto root = ImageRoot::open(out.path() + QLatin1Char('/') + name, &error);
        QVERIFY2(root, qPrintable(error));
        for (const QString &tail : kTails)
            QCOMPARE(root->probe(split(tail)), directory.probe(split(tail)));
        // This file spans 147 sectors, so its bytes match only if the header and trailer between
        // blocks are left out each time.
        QCOMPARE(root->openRead(split(QStringLiteral("temp\\disk3\\avi\\2a\\01.avi")))->readAll(),
                 readFile(tree.path() + QStringLiteral("/temp/disk3/avi/2a/01.avi")));
    }
    // A cue sheet reads only a file beside itself.
    for (const QString &name : {QStringLiteral("elsewhere.cue"), QStringLiteral("empty.cue")}) {
        QString error;
        QVERIFY(!ImageRoot::open(out.path() + QLatin1Char('/') + name, &error));
        // The message has to name the cue sheet that was opened, not just the file it refers to.
        QVERIFY(error.contains(name));
    }
}

QTEST_MAIN(TestImageRoot)
#include "tst_imageroot.moc"
