// Reading .cur files, built byte by byte in the test.

#include "pictures/cursorfile.h"

#include <QBuffer>
#include <QtEndian>
#include <QtTest>

using namespace tuxelan;

namespace {

// Appends the low byte first whatever the host's byte order, because the file format is
// little-endian; put32 does the same with four bytes.
void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A cursor of `size` pixels: the left half opaque red (or the palette's colour 1),
// the right half transparent, with the hotspot at `hotspot`.
QByteArray cursorFile(int size, int bitsPerPixel, QPoint hotspot, bool png = false)
{
    // The image is built before the directory, which has to state its length.
    QByteArray image;
    if (png) {
        QImage picture(size, size, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the right half is only transparent because of
        // this fill.
        picture.fill(Qt::transparent);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size / 2; ++x)
                picture.setPixel(x, y, qRgba(255, 0, 0, 255));
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    } else {
        put32(image, 40);
        put32(image, quint32(size));
        // The header's height counts the colour rows and the mask rows together, so a 32 pixel
        // cursor states 64.
        put32(image, quint32(size * 2));
        put16(image, 1);
        put16(image, quint16(bitsPerPixel));
        put32(image, 0);
        put32(image, 0);
        put32(image, 0);
        put32(image, 0);
        put32(image, 0);
        put32(image, 0);
        if (bitsPerPixel <= 8) {
            put32(image, 0x00000000);           // colour 0: black
            put32(image, 0x00FF0000 | 0x0000);  // colour 1: red (stored as B, G, R, 0)
            // The palette has to be full length, since the pixels start right after it: at 4 bits,
            // 14 black entries follow the first two.
            for (int i = 2; i < (1 << bitsPerPixel); ++i)
                put32(image, 0);
        }
        // Rows are padded to whole 4-byte units: 32 pixels take 4 bytes at 1 bit, 16 at 4 bits and
        // 96 at 24 bits.
        const int xorRow = ((size * bitsPerPixel + 31) / 32) * 4;
        for (int y = 0; y < size; ++y) {
            QByteArray row(xorRow, '\0');
            for (int x = 0; x < size / 2; ++x) {
                if (bitsPerPixel == 32) {
                    row[x * 4 + 2] = char(255);
                    row[x * 4 + 3] = char(255);
                } else if (bitsPerPixel == 24) {
                    row[x * 3 + 2] = char(255);
                } else {
                    const int perByte = 8 / bitsPerPixel;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 gives shift 4
                    // and x = 1 gives shift 0, so each half byte becomes palette index 1.
                    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
                    row[x / perByte] = char(quint8(row[x / perByte]) | (1 << shift));
                }
            }
            image.append(row);
        }
        // The mask has one bit per pixel at any colour depth, padded like the colour rows: 48
        // pixels need 6 bytes and take 8.
        const int andRow = ((size + 31) / 32) * 4;
        for (int y = 0; y < size; ++y) {
            QByteArray row(andRow, '\0');
            // A set bit marks a transparent pixel. For size 32 the first is x = 16, the top bit of
            // byte 2.
            for (int x = size / 2; x < size; ++x)
                row[x / 8] = char(quint8(row[x / 8]) | (0x80 >> (x % 8)));
            image.append(row);
        }
    }
    QByteArray file;
    put16(file, 0);
    // Type 2 marks a cursor; an icon has 1 here.
    put16(file, 2);
    put16(file, 1);
    file.append(char(size));
    file.append(char(size));
    file.append(char(0));
    file.append(char(0));
    // A cursor's directory entry keeps the hotspot where an icon's keeps planes and bit depth.
    put16(file, quint16(hotspot.x()));
    put16(file, quint16(hotspot.y()));
    put32(file, quint32(image.size()));
    // The image follows the 6-byte header and the single 16-byte directory entry, hence offset 22.
    put32(file, 22);
    file.append(image);
    return file;
}

} // namespace

// Qt Test runs each test slot once per row that the slot of the same name ending in _data adds.
class TestCursorFile : public QObject {
    Q_OBJECT
private slots:
    void readsCursors_data();
    void readsCursors();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
};

void TestCursorFile::readsCursors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<QPoint>("hotspot");
    QTest::newRow("1 bit") << cursorFile(32, 1, QPoint(2, 29)) << 32 << QPoint(2, 29);
    QTest::newRow("4 bit") << cursorFile(32, 4, QPoint(0, 0)) << 32 << QPoint(0, 0);
    QTest::newRow("8 bit") << cursorFile(16, 8, QPoint(15, 15)) << 16 << QPoint(15, 15);
    QTest::newRow("24 bit") << cursorFile(32, 24, QPoint(5, 6)) << 32 << QPoint(5, 6);
    QTest::newRow("32 bit with alpha") << cursorFile(48, 32, QPoint(1, 47)) << 48 << QPoint(1, 47);
    // The depth passed here has no effect, as the PNG branch ignores it.
    QTest::newRow("png") << cursorFile(32, 32, QPoint(3, 4), true) << 32 << QPoint(3, 4);
    // Each coordinate is limited on its own to the last pixel, so (200, 40) becomes (31, 31).
    QTest::newRow("hotspot outside is clamped") << cursorFile(32, 1, QPoint(200, 40)) << 32 << QPoint(31, 31);
}

void TestCursorFile::readsCursors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    QFETCH(QPoint, hotspot);
    const auto cursor = CursorFile::parse(bytes);
    // QVERIFY leaves the function on failure, so the result is not dereferenced when parsing
    // failed.
    QVERIFY(cursor);
    QCOMPARE(cursor->image.size(), QSize(size, size));
    QCOMPARE(cursor->hotspot, hotspot);
    // Left half opaque red, right half transparent: the rows are not upside down
    // and the masks are applied.
    const QRgb left = cursor->image.pixel(0, 0);
    // Below 32 bits the colour data has no alpha, so this corner can only come out transparent
    // through the mask.
    const QRgb right = cursor->image.pixel(size - 1, size - 1);
    QCOMPARE(qAlpha(left), 255);
    QCOMPARE(qRed(left), 255);
    QCOMPARE(qGreen(left), 0);
    QCOMPARE(qAlpha(right), 0);
}

void TestCursorFile::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The file is 326 bytes: 22 of directory, 40 of header, 8 of palette and 128 each for colours
    // and mask. Most rows below spoil one thing in a copy of it.
    const QByteArray good = cursorFile(32, 1, QPoint(2, 29));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << good.left(6);
    QTest::newRow("truncated in the directory") << good.left(15);
    // The missing 40 bytes are the last ten mask rows; headers, palette and colours stay whole.
    QTest::newRow("truncated in the bitmap") << good.left(good.size() - 40);
    QTest::newRow("garbage") << QByteArray(300, '\x5a');
    QByteArray wrongType = good;
    wrongType[2] = 7;
    QTest::newRow("not a cursor") << wrongType;
    QByteArray noEntries = good;
    noEntries[4] = 0;
    QTest::newRow("no images") << noEntries;
    QByteArray outside = good;
    // The image offset is the last field of the directory entry: 6 + 12 = 18.
    qToLittleEndian<quint32>(0x7fffffff, outside.data() + 18);
    QTest::newRow("image offset outside the file") << outside;
    QByteArray huge = good;
    qToLittleEndian<qint32>(100000, huge.data() + 22 + 4);
    QTest::newRow("absurd width") << huge;
    QByteArray depth = good;
    // The depth lies 14 bytes into the bitmap header, which starts at 22.
    qToLittleEndian<quint16>(13, depth.data() + 22 + 14);
    QTest::newRow("unknown depth") << depth;
    QByteArray jpegInside = good;
    // Overwrites the bitmap header's size field with a JPEG's first bytes, four for four, so
    // nothing after it moves.
    jpegInside.replace(22, 4, QByteArray("\xff\xd8\xff\xe0", 4));
    QTest::newRow("neither a bitmap nor a png") << jpegInside;
}

void TestCursorFile::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!CursorFile::parse(bytes));
}

QTEST_MAIN(TestCursorFile)
#include "tst_cursorfile.moc"
