// The real program under a virtual X display, driven by mouse clicks: start on
// the sample disc, skip the splash and the introduction, leave by the exit button.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Centres of what is clicked, on a 1024x768 screen (the stage starts at 112, 84).
const QPoint kVideoBox(512, 384);
const QPoint kIntroduction(512, 384);
const QPoint kExitButton(112 + 370 + 30, 84 + 504 + 16);
const QPoint kClosingPicture(512, 384);

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clickThroughToTheEnd();
    void oneItemOfEachChapter();

private:
    bool click(QPoint at);
    bool waitForWindow();
    QProcessEnvironment xEnvironment() const;

    QProcess m_xvfb;
    QString m_display;
};

void TestEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs Xvfb and xdotool");
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted(5000));
    QVERIFY(m_xvfb.waitForReadyRead(10000));
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());
    QVERIFY(m_display.size() > 1);
}

void TestEndToEnd::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
}

QProcessEnvironment TestEndToEnd::xEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

bool TestEndToEnd::click(QPoint at)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(xEnvironment());
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                              QStringLiteral("click"), QStringLiteral("1")});
    const bool ok = xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
    QThread::msleep(700); // let the program handle the click and paint
    return ok;
}

bool TestEndToEnd::waitForWindow()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QProcess search;
        search.setProcessEnvironment(xEnvironment());
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Tuxelan")});
        if (search.waitForFinished(5000) && search.exitCode() == 0)
            return true;
        QThread::msleep(200);
    }
    return false;
}

void TestEndToEnd::clickThroughToTheEnd()
{
    QTemporaryDir home;
    QProcessEnvironment environment = xEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const QString driveC = home.path() + QStringLiteral("/tuxelan/drive_c");
    // Working files of an earlier session that ended abnormally.
    QDir().mkpath(driveC);
    for (const char *name : {"01.jpg", "03.jpg", "01.bmp"}) {
        QFile stale(driveC + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    QVERIFY2(waitForWindow(), "no window appeared");
    QThread::msleep(500);

    QVERIFY(click(kVideoBox));        // splash -> introduction
    QVERIFY(click(kIntroduction));    // introduction -> main menu
    QVERIFY(click(kExitButton));      // exit sequence -> exit screen
    QVERIFY(QFile::exists(driveC + QStringLiteral("/end.bmp")));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(click(kClosingPicture));  // the end

    QVERIFY2(program.waitForFinished(10000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(driveC).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

namespace {

// A click at the centre of a control placed at (left, top, width, height) on the stage.
QPoint onStage(int left, int top, int width, int height)
{
    return QPoint(112 + left + width / 2, 84 + top + height / 2);
}

struct ChapterVisit {
    int chapter;
    QPoint menuEntry;   // on the chapter menu
    QPoint pageItem;    // on the section page, or null when the entry opens a viewer
    QPoint viewerReturn;
    QPoint pageBack;    // null when there is no page
};

} // namespace

void TestEndToEnd::oneItemOfEachChapter()
{
    // For each chapter: its menu, a section page, an item's viewer, and back, all by
    // clicks at the places of the course's layouts.
    const QList<ChapterVisit> visits{
        {1, onStage(255, 153, 289, 41), onStage(128, 88, 105, 81), onStage(664, 512, 67, 27), onStage(592, 528, 121, 40)},
        {2, onStage(255, 219, 289, 41), onStage(168, 88, 105, 81), onStage(640, 552, 67, 27), onStage(560, 528, 121, 40)},
        {3, onStage(255, 117, 289, 41), onStage(128, 8, 105, 105), onStage(652, 544, 67, 27), onStage(560, 528, 121, 40)},
        {4, onStage(255, 56, 289, 41), {}, onStage(719, 560, 67, 27), {}},
        {5, onStage(255, 402, 289, 40), onStage(79, 16, 105, 105), onStage(672, 552, 67, 27), onStage(608, 536, 121, 40)},
        {6, onStage(267, 56, 265, 41), onStage(267, 56, 265, 41), onStage(664, 552, 67, 27), onStage(339, 480, 121, 40)},
        {7, onStage(255, 409, 289, 41), onStage(255, 56, 289, 41), onStage(640, 552, 67, 27), onStage(339, 480, 121, 40)},
        {8, onStage(299, 186, 201, 37), {}, onStage(652, 544, 67, 27), {}},
    };
    const QPoint menuBack = onStage(339, 480, 121, 40);
    const QString shots = QDir::currentPath() + QStringLiteral("/screens");
    QDir().mkpath(shots);

    QTemporaryDir home;
    QProcessEnvironment environment = xEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const QString driveC = home.path() + QStringLiteral("/tuxelan/drive_c");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    QVERIFY2(waitForWindow(), "no window appeared");
    QThread::msleep(500);
    QVERIFY(click(kVideoBox));
    QVERIFY(click(kIntroduction));

    for (const ChapterVisit &visit : visits) {
        QVERIFY(click(onStage(233, 48 + 56 * (visit.chapter - 1), 333, 33)));
        QVERIFY(click(visit.menuEntry));
        if (!visit.pageItem.isNull())
            QVERIFY(click(visit.pageItem));
        QThread::msleep(600); // clips and narration under way
        QProcess shot;
        shot.setProcessEnvironment(xEnvironment());
        shot.setStandardOutputFile(shots + QStringLiteral("/chapter%1.xwd").arg(visit.chapter));
        shot.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
        shot.waitForFinished(10000);
        QVERIFY2(program.state() == QProcess::Running, qPrintable(QStringLiteral("chapter %1").arg(visit.chapter)));
        QVERIFY(click(visit.viewerReturn));
        if (!visit.pageBack.isNull())
            QVERIFY(click(visit.pageBack));
        QVERIFY(click(menuBack));
    }
    // Viewers left their working files; the exit sequence removes them all.
    QVERIFY(!QDir(driveC).entryList(QDir::Files).isEmpty());
    QVERIFY(click(kExitButton));
    QVERIFY(click(kClosingPicture));
    QVERIFY2(program.waitForFinished(10000), "the program did not end");
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(driveC).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
