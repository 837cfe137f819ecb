// The scrambling transform, the working files it writes and the key inference.

#include "support/discimages.h"
#include "core/descrambler.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "disc/directoryroot.h"
#include "support/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tuxelan;
using namespace tuxelan::testing;

namespace {

QByteArray scrambled(QByteArray plain, ScrambleKey key)
{
    applyScrambleMasks(plain, key);
    return plain;
}

// Drive d: is a disc directory, drive c: the working directory.
struct Drives {
    QTemporaryDir disc;
    QTemporaryDir work;
    DriveMap map;
    FileServices files{map};
    Drives()
    {
        map.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(disc.path()));
        map.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work.path(), true));
    }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile file(disc.path() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray working(const QString &name) const
    {
        QFile file(work.path() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class TestDescrambler : public QObject {
    Q_OBJECT
private slots:
    void masksEqualWordByWord_data();
    void masksEqualWordByWord();
    void isItsOwnInverseAndLeavesTheRest();
    void descrambleFileWritesThePlainPicture();
    void shorterSecondItemReplacesTheFirst();
    void missingSourceLeavesNoStalePicture();
    void workingFileIsPrivateAndNotWrittenThroughALink();
    void infersTheKey_data();
    void infersTheKey();
    void plainAndForeignFilesAreNotMistaken_data();
    void plainAndForeignFilesAreNotMistaken();
    void inferKeyTriesTheCandidatesInOrder();
    void pendingInferenceRunsWhenTheKeyIsFirstNeeded_data();
    void pendingInferenceRunsWhenTheKeyIsFirstNeeded();
};

void TestDescrambler::masksEqualWordByWord_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("key");
    const QList<int> sizes{0, 1, 2, 3, 4, 5, 511, 512, 513, 514, 515, 516, 600, 4096, 70000};
    const QList<quint32> keys{0x0000, 0x00FF, 0xFF00, 0x5AA5, 0x3C96, 0xFFFF};
    for (int size : sizes)
        for (quint32 key : keys)
            QTest::addRow("%d bytes, key %04X", size, key) << size << key;
}

void TestDescrambler::masksEqualWordByWord()
{
    QFETCH(int, size);
    QFETCH(quint32, key);
    const QByteArray original = randomBytes(size, quint32(size) * 7919u + key);
    QByteArray fast = original;
    QByteArray reference = original;
    applyScrambleMasks(fast, key);
    applyScrambleWordByWord(reference, key);
    QCOMPARE(fast.size(), original.size());
    QCOMPARE(fast, reference);
}

void TestDescrambler::isItsOwnInverseAndLeavesTheRest()
{
    const QByteArray original = randomBytes(2000, 42);
    QByteArray bytes = original;
    applyScrambleMasks(bytes, 0x3C96);
    QVERIFY(bytes != original);
    QCOMPARE(bytes.mid(513), original.mid(513));
    QCOMPARE(quint8(bytes[0]), quint8(quint8(original[0]) ^ 0x96));
    QCOMPARE(quint8(bytes[512]), quint8(quint8(original[512]) ^ 0x3C));
    QCOMPARE(quint8(bytes[300]), quint8(quint8(original[300]) ^ 0x96 ^ 0x3C));
    applyScrambleMasks(bytes, 0x3C96);
    QCOMPARE(bytes, original);
}

void TestDescrambler::descrambleFileWritesThePlainPicture()
{
    Drives drives;
    const QByteArray plain = jpegBytes(QSize(120, 90));
    drives.put(QStringLiteral("item.song"), scrambled(plain, 0x3C96));
    Descrambler descrambler(drives.files, 0x3C96);

    descrambler.DescrambleFile(QStringLiteral("d:\\ITEM.SONG"), QStringLiteral("c:\\01.jpg"));
    QCOMPARE(drives.working(QStringLiteral("01.jpg")), plain);
    QVERIFY(!QImage::fromData(drives.working(QStringLiteral("01.jpg"))).isNull());

    // Twice over gives the same file: each run starts from the disc's bytes.
    descrambler.DescrambleFile(QStringLiteral("d:\\item.song"), QStringLiteral("c:\\01.jpg"));
    QCOMPARE(drives.working(QStringLiteral("01.jpg")), plain);

    // Run over a working file that is already plain, it scrambles it again.
    descrambler.DescrambleFile(QStringLiteral("c:\\01.jpg"), QStringLiteral("c:\\02.jpg"));
    QCOMPARE(drives.working(QStringLiteral("02.jpg")), scrambled(plain, 0x3C96));
}

void TestDescrambler::shorterSecondItemReplacesTheFirst()
{
    Drives drives;
    const QByteArray first = randomBytes(5000, 1);
    const QByteArray second = randomBytes(700, 2);
    const QByteArray tiny = randomBytes(100, 3);
    drives.put(QStringLiteral("first.bmw"), first);
    drives.put(QStringLiteral("second.bmw"), second);
    drives.put(QStringLiteral("tiny.bmw"), tiny);
    Descrambler descrambler(drives.files, 0x5AA5);

    descrambler.DescrambleFile(QStringLiteral("d:\\first.bmw"), QStringLiteral("c:\\01.bmp"));
    descrambler.DescrambleFile(QStringLiteral("d:\\second.bmw"), QStringLiteral("c:\\01.bmp"));
    QCOMPARE(drives.working(QStringLiteral("01.bmp")), scrambled(second, 0x5AA5));

    // A file shorter than the scrambled span keeps its length.
    descrambler.DescrambleFile(QStringLiteral("d:\\tiny.bmw"), QStringLiteral("c:\\01.bmp"));
    QByteArray expected = tiny;
    applyScrambleWordByWord(expected, 0x5AA5);
    QCOMPARE(drives.working(QStringLiteral("01.bmp")), expected);
}

void TestDescrambler::missingSourceLeavesNoStalePicture()
{
    Drives drives;
    drives.put(QStringLiteral("a.song"), scrambled(jpegBytes(), 0x5AA5));
    Descrambler descrambler(drives.files);
    descrambler.DescrambleFile(QStringLiteral("d:\\a.song"), QStringLiteral("c:\\03.jpg"));
    QVERIFY(!drives.working(QStringLiteral("03.jpg")).isEmpty());

    descrambler.DescrambleFile(QStringLiteral("d:\\missing.song"), QStringLiteral("c:\\03.jpg"));
    QVERIFY(!QFileInfo::exists(drives.work.path() + QStringLiteral("/03.jpg")));
    // The marker for a view without a first picture is no file either.
    descrambler.DescrambleFile(QStringLiteral(" "), QStringLiteral("c:\\03.jpg"));
    QVERIFY(!QFileInfo::exists(drives.work.path() + QStringLiteral("/03.jpg")));
}

void TestDescrambler::workingFileIsPrivateAndNotWrittenThroughALink()
{
    Drives drives;
    drives.put(QStringLiteral("a.song"), scrambled(jpegBytes(), 0x5AA5));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.path() + QStringLiteral("/victim");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString link = drives.work.path() + QStringLiteral("/01.jpg");
    QVERIFY(QFile::link(victim, link));

    Descrambler descrambler(drives.files);
    descrambler.DescrambleFile(QStringLiteral("d:\\a.song"), QStringLiteral("c:\\01.jpg"));

    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
    const QFileInfo info(link);
    QVERIFY(!info.isSymLink());
    QCOMPARE(drives.working(QStringLiteral("01.jpg")), jpegBytes());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(link).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // No temporary file is left beside the working file, only the record that the
    // program wrote it.
    QCOMPARE(QDir(drives.work.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QLatin1String(DirectoryRoot::kWrittenRecord), QStringLiteral("01.jpg")}));
}

void TestDescrambler::infersTheKey_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<quint32>("key");
    const QList<quint32> keys{0x0001, 0x00FF, 0x0100, 0x3C96, 0x5AA5, 0xA55A, 0xFFFF, 0x1234};
    for (quint32 key : keys) {
        QTest::addRow("jpeg, key %04X", key) << jpegBytes() << key;
        QTest::addRow("bmp, key %04X", key) << bmpBytes() << key;
    }
}

void TestDescrambler::infersTheKey()
{
    QFETCH(QByteArray, plain);
    QFETCH(quint32, key);
    const QByteArray bytes = scrambled(plain, key);
    QCOMPARE(inferScrambleKey(bytes, bytes.size()), key);
}

void TestDescrambler::plainAndForeignFilesAreNotMistaken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain jpeg") << jpegBytes();
    QTest::newRow("plain bmp") << bmpBytes();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("five bytes") << QByteArray("\xff\xd8\xff\xe0\x00", 5);
    QTest::newRow("text") << QByteArray("Path not found! Please insert cd!");
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::addRow("random %u", seed) << randomBytes(4096, seed);
}

void TestDescrambler::plainAndForeignFilesAreNotMistaken()
{
    QFETCH(QByteArray, bytes);
    Drives drives;
    drives.put(QStringLiteral("end.song"), bytes);
    const Descrambler descrambler(drives.files);
    QCOMPARE(descrambler.inferKey({QStringLiteral("d:\\end.song")}), ScrambleKey(0));
}

void TestDescrambler::inferKeyTriesTheCandidatesInOrder()
{
    Drives drives;
    drives.put(QStringLiteral("marker.bmw"), scrambled(bmpBytes(), 0x1111));
    drives.put(QStringLiteral("end.song"), scrambled(jpegBytes(), 0x2222));
    const Descrambler descrambler(drives.files);
    QCOMPARE(descrambler.inferKey({QStringLiteral("d:\\gone.song"), QStringLiteral("d:\\end.song"),
                                   QStringLiteral("d:\\marker.bmw")}),
             ScrambleKey(0x2222));
    QCOMPARE(descrambler.inferKey({QStringLiteral("d:\\gone.song"), QStringLiteral("d:\\marker.bmw")}),
             ScrambleKey(0x1111));
}

void TestDescrambler::pendingInferenceRunsWhenTheKeyIsFirstNeeded_data()
{
    QTest::addColumn<QByteArray>("candidate"); // what d:\end.song holds once the key is needed
    QTest::addColumn<bool>("setKeyFirst");     // a key set while the inference is pending
    QTest::addColumn<quint32>("expected");
    QTest::newRow("disc's key found") << scrambled(jpegBytes(), 0x2222) << false << 0x2222u;
    QTest::newRow("nothing found: the key stays") << QByteArray("not a picture") << false << 0x0F0Fu;
    QTest::newRow("no candidate: the key stays") << QByteArray() << false << 0x0F0Fu;
    QTest::newRow("a key set wins") << scrambled(jpegBytes(), 0x2222) << true << 0x7777u;
}

void TestDescrambler::pendingInferenceRunsWhenTheKeyIsFirstNeeded()
{
    QFETCH(QByteArray, candidate);
    QFETCH(bool, setKeyFirst);
    QFETCH(quint32, expected);
    Drives drives;
    Descrambler descrambler(drives.files, 0x0F0F);
    QList<ScrambleKey> told;
    descrambler.inferKeyWhenNeeded({QStringLiteral("d:\\end.song")}, [&](ScrambleKey key) { told.append(key); });
    // Nothing is read yet: the candidate only appears now.
    if (!candidate.isEmpty())
        drives.put(QStringLiteral("end.song"), candidate);
    if (setKeyFirst)
        descrambler.setKey(0x7777);

    // The first descrambling infers the key and uses it.
    const QByteArray plain = bmpBytes();
    drives.put(QStringLiteral("item.song"), scrambled(plain, ScrambleKey(expected)));
    QVERIFY(descrambler.DescrambleFile(QStringLiteral("d:\\item.song"), QStringLiteral("c:\\01.bmp")));
    QCOMPARE(drives.working(QStringLiteral("01.bmp")), plain);
    QCOMPARE(descrambler.key(), ScrambleKey(expected));
    const bool inferred = !setKeyFirst && expected == 0x2222u;
    QCOMPARE(told, inferred ? QList<ScrambleKey>{ScrambleKey(expected)} : QList<ScrambleKey>{});

    // Once only: a candidate changed afterwards changes nothing.
    drives.put(QStringLiteral("end.song"), scrambled(jpegBytes(), 0x4444));
    QCOMPARE(descrambler.key(), ScrambleKey(expected));
    QCOMPARE(told.size(), inferred ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestDescrambler)
#include "tst_descrambler.moc"
