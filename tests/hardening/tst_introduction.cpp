// The introduction on the real media back end, with the narrations a real disc may
// hold: it goes on to the main menu when its narration ends, also when the narration
// holds no samples at all, and stays while a narration plays.

#include "hardening/realcourse.h"
#include "widgets/picturebox.h"
#include "shell/introductionscreen.h"
#include "shell/splashscreen.h"
#include "support/wavebytes.h"

using namespace tuxelan;
using namespace tuxelan::hardening;

namespace {

// A 16-bit mono PCM WAV of `frames` silent samples.
QByteArray silence(int rate, int frames)
{
    const QByteArray samples(frames * 2, '\0');
    return wavebytes::wave(wavebytes::pcmFormat(1, rate, 16), samples, quint32(samples.size()));
}

} // namespace

class TestIntroduction : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void narrationEndOpensTheMainMenu_data();
    void narrationEndOpensTheMainMenu();
};

void TestIntroduction::initTestCase()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
}

void TestIntroduction::narrationEndOpensTheMainMenu_data()
{
    QTest::addColumn<QByteArray>("narration");
    QTest::addColumn<int>("lastsMs");
    QTest::newRow("a narration without samples") << silence(22050, 0) << 0;
    QTest::newRow("a second of narration") << silence(22050, 22050) << 1000;
}

void TestIntroduction::narrationEndOpensTheMainMenu()
{
    QFETCH(QByteArray, narration);
    QFETCH(int, lastsMs);
    Course course;
    course.plant(QStringLiteral(R"(temp\wave\NRTY.wav)"), narration);
    auto splash = std::make_unique<SplashScreen>(course.context);
    SplashScreen *beg = splash.get();
    course.window.push(std::move(splash), {});
    // A click on the splash video opens the introduction at once.
    QTest::mouseClick(beg->videoBox(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(course.top(), QStringLiteral("FrmRis"));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(course.top(), QStringLiteral("FrmMain"), lastsMs + 3000);
    const qint64 tookMs = clock.elapsed();
    // The main menu came when the narration ended: not before, and not much later.
    QVERIFY2(tookMs >= lastsMs - 200 && tookMs <= lastsMs + 800,
             qPrintable(QStringLiteral("the main menu came after %1 ms of a %2 ms narration").arg(tookMs).arg(lastsMs)));
}

QTEST_MAIN(TestIntroduction)
#include "tst_introduction.moc"
