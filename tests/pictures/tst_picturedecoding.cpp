// Decoding pictures: JPEGs decoded straight into 32-bit rows give exactly what Qt's
// reader gives, anything unusual is left to Qt's reader, and a picture box that decodes
// in the background shows the same picture as one that decodes at once.

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "core/scramble.h"
#include "disc/directoryroot.h"
#include "pictures/jpegdecoder.h"
#include "widgets/picturebox.h"
#include "pictures/picturedecoding.h"
#include "pictures/picturefile.h"
#include "sampledisc/samplekey.h"
#include "sandbox/decoderprocess.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace tuxelan;

namespace {

// Gradients, a few shapes and some noise: every block differs, as in a real drawing.
QImage drawing(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("A-A"));
    painter.end();
    return image.convertToFormat(format);
}

QByteArray encoded(const QImage &image, int quality, bool progressive = false, const QString &text = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!text.isEmpty())
        writer.setText(QStringLiteral("Description"), text);
    writer.write(image);
    return bytes;
}

QImage qtReads(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// Rows decoded a few at a time into a buffer of their own and copied out from there,
// as the decoding process writes them into a picture's file.
class ChunkedRows : public JpegDecoder::Rows {
public:
    bool start(int width, int height, int dotsPerMeterX, int dotsPerMeterY) override
    {
        picture = QImage(width, height, QImage::Format_RGB32);
        picture.setDotsPerMeterX(dotsPerMeterX);
        picture.setDotsPerMeterY(dotsPerMeterY);
        chunk.resize(qsizetype(picture.bytesPerLine()) * kRows);
        return true;
    }
    uchar *rows(int, int *count) override
    {
        *count = kRows;
        return reinterpret_cast<uchar *>(chunk.data());
    }
    bool written(int first, int count) override
    {
        std::memcpy(picture.scanLine(first), chunk.constData(),
                    std::size_t(picture.bytesPerLine()) * std::size_t(count));
        return true;
    }

    static constexpr int kRows = 7; // no picture's height is a multiple of it
    QImage picture;
    QByteArray chunk;
};

} // namespace

class TestPictureDecoding : public QObject {
    Q_OBJECT
private slots:
    void pictureAskedForAsTheProcessesStart(); // first: no decoding process is ready yet
    void sameAsQtsReader_data();
    void sameAsQtsReader();
    void leftToQtsReader_data();
    void leftToQtsReader();
    void sampleDiscPicturesAsQtReadsThem();
    void backgroundDecodingShowsTheSamePicture();
    void decodingsNotTakenEndCleanly();
    void pictureLoadedAheadIsTakenOnceOnItsDisc();
};

// The start's first picture is asked for while the decoding processes it started are on
// their way: it is decoded as soon as one is ready, not lost to one that is not.
void TestPictureDecoding::pictureAskedForAsTheProcessesStart()
{
    const QByteArray bytes = encoded(drawing(QSize(320, 240)), 80);
    DecoderProcess::prestart();
    PictureDecoding decoding(bytes);
    QVERIFY(decoding.take() == PictureFile::fromData(bytes));
}

void TestPictureDecoding::sameAsQtsReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("800x600 quality 75") << encoded(drawing(QSize(800, 600)), 75);
    QTest::newRow("odd size 333x217 quality 90") << encoded(drawing(QSize(333, 217)), 90);
    QTest::newRow("quality 100, no chroma subsampling") << encoded(drawing(QSize(120, 80)), 100);
    QTest::newRow("quality 10") << encoded(drawing(QSize(120, 80)), 10);
    QTest::newRow("progressive") << encoded(drawing(QSize(200, 150)), 80, true);
}

void TestPictureDecoding::sameAsQtsReader()
{
    QFETCH(QByteArray, bytes);
    const QImage expected = qtReads(bytes);
    const QImage decoded = JpegDecoder::decode(bytes, PictureFile::kMaxSide);
    QVERIFY(!decoded.isNull());
    QCOMPARE(decoded.format(), expected.format());
    QCOMPARE(decoded.size(), expected.size());
    QVERIFY(decoded == expected);
    QCOMPARE(decoded.dotsPerMeterX(), expected.dotsPerMeterX());
    QCOMPARE(decoded.dotsPerMeterY(), expected.dotsPerMeterY());
    QVERIFY(PictureFile::fromData(bytes) == expected);
    ChunkedRows rows;
    QVERIFY(JpegDecoder::decodeRows(bytes, PictureFile::kMaxSide, rows));
    QVERIFY(rows.picture == expected);
    QCOMPARE(rows.picture.dotsPerMeterX(), expected.dotsPerMeterX());
}

void TestPictureDecoding::leftToQtsReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("qtReadsIt");
    const QByteArray whole = encoded(drawing(QSize(64, 48)), 75);
    QTest::newRow("greyscale") << encoded(drawing(QSize(64, 48), QImage::Format_Grayscale8), 75) << true;
    QTest::newRow("with a comment") << encoded(drawing(QSize(64, 48)), 75, false, QStringLiteral("a note")) << true;
    QTest::newRow("cut short") << whole.left(whole.size() * 2 / 3) << true;
    QTest::newRow("garbage after the header") << whole.left(200) + QByteArray(300, '\x55') << false;
    QTest::newRow("not a JPEG") << QByteArray("BM not a picture at all") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPictureDecoding::leftToQtsReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, qtReadsIt);
    QVERIFY(JpegDecoder::decode(bytes, PictureFile::kMaxSide).isNull());
    ChunkedRows rows;
    QVERIFY(!PictureFile::jpegFromData(bytes, rows));
    QCOMPARE(!qtReads(bytes).isNull(), qtReadsIt);
    // Larger than allowed: refused here too.
    QVERIFY(JpegDecoder::decode(encoded(drawing(QSize(64, 48)), 75), 32).isNull());
}

void TestPictureDecoding::sampleDiscPicturesAsQtReadsThem()
{
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!QFile::exists(disc + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    int compared = 0;
    for (QDirIterator it(disc, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (suffix == QLatin1String("song") || suffix == QLatin1String("bmw"))
            applyScrambleMasks(bytes, sampledisc::kSampleScrambleKey);
        else if (suffix != QLatin1String("jpg"))
            continue;
        if (!bytes.startsWith("\xFF\xD8\xFF"))
            continue;
        const QImage expected = qtReads(bytes);
        QVERIFY2(PictureFile::fromData(bytes) == expected, qPrintable(path));
        // The same pixels, format and resolution through the decoding process.
        const QImage confined = PictureFile::decodeConfined(bytes);
        QVERIFY2(confined == expected && confined.dotsPerMeterX() == expected.dotsPerMeterX(), qPrintable(path));
        ++compared;
    }
    QVERIFY(compared > 100);
}

void TestPictureDecoding::backgroundDecodingShowsTheSamePicture()
{
    QTemporaryDir dir;
    const QByteArray bytes = encoded(drawing(QSize(320, 240)), 80);
    QFile file(dir.path() + QStringLiteral("/a.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(dir.path()));
    FileServices files(drives);

    PictureBox box;
    box.resize(320, 240);
    box.loadPicture(files, QStringLiteral("d:\\a.jpg"));
    QVERIFY(box.hasPicture());
    QVERIFY(box.picture() == PictureFile::load(files, QStringLiteral("d:\\a.jpg")));
    QVERIFY(box.paintsWholeBox());
    // A missing file empties the box, as before.
    box.loadPicture(files, QStringLiteral("d:\\missing.jpg"));
    QVERIFY(!box.hasPicture());
    // A picture set while another is still being decoded wins.
    box.loadPicture(files, QStringLiteral("d:\\a.jpg"));
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    box.setPicture(red);
    QVERIFY(box.picture() == red);
    box.loadPicture(files, QStringLiteral("d:\\a.jpg"));
    box.clear();
    QVERIFY(!box.hasPicture());
}

void TestPictureDecoding::decodingsNotTakenEndCleanly()
{
    const QByteArray bytes = encoded(drawing(QSize(400, 300)), 80);
    const QImage expected = PictureFile::fromData(bytes);
    // More than the pool has threads: some are taken before they started.
    std::vector<std::unique_ptr<PictureDecoding>> decodings;
    for (int i = 0; i < 64; ++i)
        decodings.push_back(std::make_unique<PictureDecoding>(bytes));
    for (size_t i = 0; i < decodings.size(); i += 2)
        QVERIFY(decodings[i]->take() == expected);
    decodings.clear();
}

// The splash picture is read and decoded before the window system is up: the first
// box that shows the same file on the same disc takes what was decoded then (the file
// was changed since, so a fresh read would tell), a later one reads again, and a load
// ahead that nothing takes is dropped without a trace.
void TestPictureDecoding::pictureLoadedAheadIsTakenOnceOnItsDisc()
{
    QTemporaryDir dir, otherDir;
    const QImage before = drawing(QSize(160, 120));
    const QImage after = drawing(QSize(80, 60));
    const auto put = [](const QString &path, const QImage &image) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(encoded(image, 90)) > 0;
    };
    const QString onDisk = dir.path() + QStringLiteral("/star.jpg");
    QVERIFY(put(onDisk, before));
    QVERIFY(put(otherDir.path() + QStringLiteral("/star.jpg"), after));
    const QString path = QStringLiteral("d:\\star.jpg");
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(dir.path()));
    const FileServices files(drives);
    DriveMap otherDrives;
    otherDrives.map(QLatin1Char('d'), std::make_shared<DirectoryRoot>(otherDir.path()));
    const FileServices otherFiles(otherDrives);
    // As the splash shows it: the box takes the picture's size at once.
    const auto shown = [](const FileServices &on, const QString &file) {
        PictureBox box;
        box.setAutoSize(true);
        box.loadPicture(on, file);
        return box.picture().size();
    };

    {
        const LoadAhead ahead(drives, path);
        // Long enough for the file to have been read, then it changes.
        QCOMPARE(PictureDecoding::outstanding(), 1);
        QThread::msleep(500);
        QVERIFY(put(onDisk, after));
        // Another disc on the same letter does not take it; another file neither.
        QCOMPARE(shown(otherFiles, path), after.size());
        QVERIFY(shown(files, QStringLiteral("d:\\missing.jpg")).isEmpty());
        QCOMPARE(shown(files, path), before.size());
        QCOMPARE(PictureDecoding::outstanding(), 0);
        QCOMPARE(shown(files, path), after.size());
    }
    {
        const LoadAhead dropped(drives, path);
        QCOMPARE(PictureDecoding::outstanding(), 1);
    }
    QCOMPARE(PictureDecoding::outstanding(), 0);
    QVERIFY(put(onDisk, before));
    QCOMPARE(shown(files, path), before.size());
}

QTEST_MAIN(TestPictureDecoding)
#include "tst_picturedecoding.moc"
