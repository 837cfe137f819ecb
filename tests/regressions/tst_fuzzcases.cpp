// Inputs the fuzzers once broke the program with, kept as regression cases
// (tests/fuzzcases/<reader>/<what the input does>): each is read as the program
// would read it from a disc, and must be refused or read without harm.

#include "core/scramble.h"
#include "pictures/cursorfile.h"
#include "disc/imageroot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

using namespace tuxelan;

// Turns each file listed under TUXELAN_FUZZ_CASES into a test row and feeds it to the parser its
// directory names. QtTest calls casesAreHandled_data() first, then casesAreHandled() once per row.
class TestFuzzCases : public QObject {
    Q_OBJECT
private slots:
    void casesAreHandled_data();
    void casesAreHandled();
};

void TestFuzzCases::casesAreHandled_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("path");
    const QDir root(QStringLiteral(TUXELAN_FUZZ_CASES));
    // A new case needs only its file; a directory with a new name also needs a branch in
    // casesAreHandled(), or its rows fail.
    for (const QString &reader : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &file : QDir(root.filePath(reader)).entryList(QDir::Files))
            QTest::addRow("%s/%s", qPrintable(reader), qPrintable(file)) << reader << root.filePath(reader + QLatin1Char('/') + file);
}

void TestFuzzCases::casesAreHandled()
{
    QFETCH(QString, reader);
    QFETCH(QString, path);
    QElapsedTimer timer;
    timer.start();
    if (reader == QLatin1String("discimage")) {
        QString error;
        auto image = ImageRoot::open(path, &error);
        // A refusal must name the image's path; once opened, what openRead() returns is ignored.
        if (!image)
            QVERIFY2(error.contains(path), qPrintable(error));
        else
            image->openRead({QStringLiteral("temp"), QStringLiteral("map"), QStringLiteral("song.jpg")});
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (reader == QLatin1String("cursor")) {
            const auto cursor = CursorFile::parse(bytes);
            // No cursor at all passes; in a 32x32 image a hotspot at x = 31 passes and 32 fails.
            QVERIFY(!cursor || cursor->image.rect().contains(cursor->hotspot));
        } else if (reader == QLatin1String("descrambler")) {
            // Only the low 16 bits may be set: 0x00010000 fails.
            QVERIFY((inferScrambleKey(bytes, bytes.size()) & 0xFFFF0000u) == 0);
        } else {
            QFAIL(qPrintable(QStringLiteral("no reader for %1").arg(reader)));
        }
    }
    // Checked once the reader has returned; exactly 1000 ms fails.
    QVERIFY2(timer.elapsed() < 1000, "took longer than a second");
}

QTEST_GUILESS_MAIN(TestFuzzCases)
#include "tst_fuzzcases.moc"
