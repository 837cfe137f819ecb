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

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
