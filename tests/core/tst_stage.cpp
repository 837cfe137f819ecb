// Where the stage lands on screens of several sizes and densities.

#include "core/stage.h"

#include <QtTest>

using namespace tuxelan;

class TestStage : public QObject {
    Q_OBJECT
private slots:
    void stageIsCentred_data();
    void stageIsCentred();
    void twipsConvertWithTheScreensFactor();
    void aSmallScreenDrawsTheStageSmaller();
};

void TestStage::stageIsCentred_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("800x600 fills the window") << QSize(800, 600) << 96.0 << QPoint(0, 0);
    QTest::newRow("1024x768") << QSize(1024, 768) << 96.0 << QPoint(112, 84);
    QTest::newRow("1280x1024") << QSize(1280, 1024) << 96.0 << QPoint(240, 212);
    QTest::newRow("640x480, drawn as it is, is larger") << QSize(640, 480) << 96.0 << QPoint(-80, -60);
    QTest::newRow("1024x768 at 120 dpi") << QSize(1024, 768) << 120.0 << QPoint(112, 84);
    QTest::newRow("1920x1080 at 144 dpi") << QSize(1920, 1080) << 144.0 << QPoint(560, 240);
}

void TestStage::stageIsCentred()
{
    QFETCH(QSize, screen);
    QFETCH(double, dpi);
    QFETCH(QPoint, topLeft);
    const QRect stage = Stage::rectIn(screen, Twips(dpi, dpi));
    QCOMPARE(stage.topLeft(), topLeft);
    QCOMPARE(stage.size(), QSize(800, 600));
}

void TestStage::twipsConvertWithTheScreensFactor()
{
    const Twips standard;
    QCOMPARE(standard.perPixelX(), 15.0);
    QCOMPARE(standard.perPixelY(), 15.0);
    // The lesson viewer's 50-twip insets.
    QCOMPARE(standard.toPixelsX(50), 50.0 / 15.0);
    const Twips large(120, 120);
    QCOMPARE(large.perPixelX(), 12.0);
    QCOMPARE(large.toPixelsY(large.fromPixelsY(600)), 600.0);
    // A box centred in another keeps fractional centres to the nearest pixel.
    QCOMPARE(Stage::centered(QSize(800, 600), QSize(640, 463)), QPoint(80, 69));
}

void TestStage::aSmallScreenDrawsTheStageSmaller()
{
    const auto restore = qScopeGuard([] { Stage::setScale(1.0); });
    Stage::setScale(0.8);
    QCOMPARE(Stage::rectIn(QSize(800, 480)), QRect(80, 0, 640, 480));
    QCOMPARE(Stage::fromWindow(QSize(640, 480)), Stage::kSize);
    // Boxes side by side stay side by side, each edge rounded on its own.
    const QRect chapter(233, 48, 333, 33), next(233, 104, 333, 33), beside(566, 48, 61, 33);
    QCOMPARE(Stage::toWindow(chapter).right() + 1, Stage::toWindow(beside).left());
    QCOMPARE(Stage::toWindow(next).top() - Stage::toWindow(chapter).top(), 45); // 56 apart, at 0.8
    // Only ever smaller: 1 or more, or nonsense, leaves the stage as it is.
    for (const double scale : {1.0, 1.5, 0.0, -1.0}) {
        Stage::setScale(scale);
        QCOMPARE(Stage::scale(), 1.0);
        QCOMPARE(Stage::toWindow(chapter), chapter);
    }
}

QTEST_GUILESS_MAIN(TestStage)
#include "tst_stage.moc"
