// The stage drawn by whole device pixels (--scale integer, here a factor of 2): every
// pixel of a picture, a button's picture and a clip frame becomes a 2x2 block of
// exactly its colour, so one-pixel lines of a drawing stay one crisp line.

#include "pictures/cursorfile.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "pictures/pixelscale.h"

#include <QApplication>
#include <QtTest>

using namespace tuxelan;

namespace {

// One-pixel lines of three colours on white, crossing, as in a drawing.
QImage lines(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
    for (int x = 1; x < size.width(); x += 3)
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, colours[(x / 3) % 3]);
    for (int y = 2; y < size.height(); y += 4)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, colours[(y / 4 + 1) % 3]);
    return image;
}

// Where `drawn` (at `factor` device pixels per pixel) differs from `source` blown up
// to blocks; empty when it does not.
QString firstDifference(const QImage &drawn, const QImage &source, QPoint at, int factor)
{
    for (int y = 0; y < source.height() * factor; ++y)
        for (int x = 0; x < source.width() * factor; ++x) {
            const QRgb want = source.pixel(x / factor, y / factor);
            const QRgb got = drawn.pixel(at.x() * factor + x, at.y() * factor + y);
            if (qRgb(qRed(got), qGreen(got), qBlue(got)) != qRgb(qRed(want), qGreen(want), qBlue(want)))
                return QStringLiteral("device pixel %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(got, 8, 16)
                    .arg(want, 8, 16);
        }
    return {};
}

} // namespace

class TestIntegerScale : public QObject {
    Q_OBJECT
private slots:
    void whichScalesAreSmoothed_data();
    void whichScalesAreSmoothed();
    void everyPixelBecomesABlock_data();
    void everyPixelBecomesABlock();
    void cursorsScaleWithTheStage_data();
    void cursorsScaleWithTheStage();
};

void TestIntegerScale::whichScalesAreSmoothed_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("smooth");
    QTest::newRow("1:1") << 1.0 << true; // draws as is either way; as it always did
    QTest::newRow("fit, 1.35") << 1.35 << true;
    QTest::newRow("integer, 2") << 2.0 << false;
    QTest::newRow("integer, 3") << 3.0 << false;
    QTest::newRow("2.5") << 2.5 << true;
}

void TestIntegerScale::whichScalesAreSmoothed()
{
    QFETCH(double, scale);
    QFETCH(bool, smooth);
    QCOMPARE(smoothAtScale(scale), smooth);
}

void TestIntegerScale::everyPixelBecomesABlock_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a picture box's picture") << "picture";
    QTest::newRow("a clip frame of the box's size") << "frame";
    QTest::newRow("a button's picture") << "button";
}

void TestIntegerScale::everyPixelBecomesABlock()
{
    QFETCH(QString, what);
    const int factor = qRound(qApp->devicePixelRatio());
    QCOMPARE(factor, 2);
    const QImage source = lines(QSize(40, 30));
    QWidget window;
    window.resize(60, 50);
    std::unique_ptr<QWidget> shown;
    QPoint at(0, 0);
    if (what == QLatin1String("button")) {
        auto *button = new PictureButton(&window);
        button->setPicture(source);
        button->setGeometry(5, 5, 50, 40);
        at = QPoint(10, 10); // the picture is centred in the button
        shown.reset(button);
    } else {
        auto *box = new PictureBox(&window);
        box->setGeometry(5, 5, 40, 30);
        if (what == QLatin1String("picture"))
            box->setPicture(source);
        else
            box->setVideoFrame(source);
        at = QPoint(5, 5);
        shown.reset(box);
    }
    const QImage drawn = window.grab().toImage();
    QCOMPARE(drawn.size(), window.size() * factor);
    const QString difference = firstDifference(drawn, source, at, factor);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    shown.release(); // the window owns it
}

void TestIntegerScale::cursorsScaleWithTheStage_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("hotspot");
    QTest::addColumn<bool>("blocks"); // every pixel an exact block of its colour
    QTest::newRow("1: as it is") << 1.0 << QSize(32, 32) << QPoint(1, 30) << true;
    QTest::newRow("integer, 2") << 2.0 << QSize(64, 64) << QPoint(2, 60) << true;
    QTest::newRow("integer, 3") << 3.0 << QSize(96, 96) << QPoint(3, 90) << true;
    QTest::newRow("fit, 1.5") << 1.5 << QSize(48, 48) << QPoint(2, 45) << false;
}

void TestIntegerScale::cursorsScaleWithTheStage()
{
    QFETCH(double, scale);
    QFETCH(QSize, size);
    QFETCH(QPoint, hotspot);
    QFETCH(bool, blocks);
    // A pen: one-pixel lines, its hot spot at the tip, low on the left.
    CursorFile::Image pen{lines(QSize(32, 32)).convertToFormat(QImage::Format_ARGB32), QPoint(1, 30)};
    const QCursor cursor = CursorFile::cursorAt(pen, scale);
    const QImage shown = cursor.pixmap().toImage();
    QCOMPARE(shown.size(), size);
    QCOMPARE(cursor.hotSpot(), hotspot);
    if (blocks) {
        const QString difference = firstDifference(shown, pen.image, QPoint(0, 0), qRound(scale));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

int main(int argc, char *argv[])
{
    // Qt takes its scale factor when the application starts, as the program does.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestIntegerScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_integerscale.moc"
