// The real program under a virtual X display, driven by mouse clicks: start on
// the sample disc, skip the splash and the introduction, leave by the exit button.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "support/programhome.h"
#include "support/screenshots.h"
#include "support/testdisplay.h"

using tuxelan::testing::litShare;

namespace {

// strace cuts a call in two when another thread's line comes between them: "PID call(...
// <unfinished ...>", and later "PID <... call resumed>...". Each such call is joined into
// one line again, where it ends.
QString joinedCalls(const QString &trace)
{
    static const QRegularExpression resumed(QStringLiteral("^(\\d+) +<\\.\\.\\. \\w+ resumed>(.*)$"));
    const QLatin1String unfinished(" <unfinished ...>");
    QHash<QString, QString> started; // by process, the call it has not finished
    QStringList lines;
    for (const QString &line : trace.split(QLatin1Char('\n'))) {
        if (line.endsWith(unfinished)) {
            started.insert(line.section(QLatin1Char(' '), 0, 0), line.chopped(unfinished.size()));
            continue;
        }
        const QRegularExpressionMatch match = resumed.match(line);
        if (match.hasMatch() && started.contains(match.captured(1))) {
            lines << started.take(match.captured(1)) + match.captured(2);
            continue;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Centres of what is clicked, on a 1024x768 screen (the stage starts at 112, 84).
const QPoint kVideoBox(512, 384);
const QPoint kIntroduction(512, 384);
const QPoint kExitButton(112 + 370 + 30, 84 + 504 + 16);
const QPoint kClosingPicture(512, 384);
// The splash's video box: 400x340, centred on the 800x600 stage.
const QRect kSplashVideo(112 + 200, 84 + 130, 400, 340);

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void clickThroughToTheEnd();
    void oneItemOfEachChapter();
    void splashVideoNeedsTheMediaModule_data();
    void splashVideoNeedsTheMediaModule();
    void confinedAndStillWorking_data();
    void confinedAndStillWorking();

private:
    bool click(QPoint at);
    QImage screenshot() const;
    bool waitForWindow(QProcess &program);
    QProcessEnvironment xEnvironment() const;

    tuxelan::testing::TestDisplay m_display;
    QImage m_blank; // the screen with no window on it
};

void TestEndToEnd::initTestCase()
{
    if (const QString missing = tuxelan::testing::TestDisplay::missingTools({"Xvfb", "xdotool", "xwd"}); !missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs %1").arg(missing)));
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    QVERIFY2(m_display.start(), "Xvfb did not start");
    m_blank = m_display.screenshot();
    QVERIFY2(!m_blank.isNull(), "xwd gave no 32-bit screen dump");
}

QProcessEnvironment TestEndToEnd::xEnvironment() const
{
    return m_display.environment();
}

bool TestEndToEnd::click(QPoint at)
{
    // Done once the program has handled the click and painted what it shows.
    return m_display.clickAndWait(at);
}

bool TestEndToEnd::waitForWindow(QProcess &program)
{
    // The window, and then its first screen painted.
    if (m_display.waitForWindow(QStringLiteral("Tuxelan")).isEmpty()) {
        qWarning("no window named Tuxelan on %s; the program %s: %s", qPrintable(m_display.name()),
                 program.state() == QProcess::NotRunning ? "ended" : "runs",
                 program.readAllStandardError().right(2000).constData());
        return false;
    }
    if (m_display.waitForNewScreen(m_blank).isNull()) {
        qWarning("the window's first screen was not painted");
        return false;
    }
    return true;
}

void TestEndToEnd::clickThroughToTheEnd()
{
    QTemporaryDir home;
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path(), xEnvironment());
    const QString driveC = home.path() + QStringLiteral("/data/tuxelan/drive_c");
    // Working files of an earlier session that ended abnormally.
    QDir().mkpath(driveC);
    const QStringList leftovers{"01.jpg", "03.jpg", "01.bmp", "END.BMP", ".tuxelan-partial-Qx81Zc"};
    for (const QString &name : leftovers) {
        QFile stale(driveC + QLatin1Char('/') + name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    // That session noted the working files as it wrote them.
    QFile record(driveC + QStringLiteral("/.tuxelan-written"));
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write("01.jpg\n03.jpg\n01.bmp\nEND.BMP\n");
    record.close();
    QFile usersFile(driveC + QStringLiteral("/notes.txt"));
    QVERIFY(usersFile.open(QIODevice::WriteOnly));
    usersFile.close();

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    QVERIFY2(waitForWindow(program), "no window appeared");
    // What the earlier session left went before the window came up; the user's own
    // file stays.
    QCOMPARE(QDir(driveC).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
    QVERIFY(QFile::remove(driveC + QStringLiteral("/notes.txt")));

    QVERIFY(click(kVideoBox));        // splash -> introduction
    QVERIFY(click(kIntroduction));    // introduction -> main menu
    QVERIFY(click(kExitButton));      // exit sequence -> exit screen
    QVERIFY(QFile::exists(driveC + QStringLiteral("/end.bmp")));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(m_display.click(kClosingPicture)); // the end, waited for below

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
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path(), xEnvironment());
    const QString driveC = home.path() + QStringLiteral("/data/tuxelan/drive_c");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    QVERIFY2(waitForWindow(program), "no window appeared");
    QVERIFY(click(kVideoBox));
    QVERIFY(click(kIntroduction));

    for (const ChapterVisit &visit : visits) {
        QVERIFY(click(onStage(233, 48 + 56 * (visit.chapter - 1), 333, 33)));
        QVERIFY(click(visit.menuEntry));
        if (!visit.pageItem.isNull())
            QVERIFY(click(visit.pageItem)); // its clips and narration under way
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
    QVERIFY(m_display.click(kClosingPicture)); // the end, waited for below
    QVERIFY2(program.waitForFinished(10000), "the program did not end");
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(driveC).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

QImage TestEndToEnd::screenshot() const
{
    return m_display.screenshot();
}

void TestEndToEnd::splashVideoNeedsTheMediaModule_data()
{
    QTest::addColumn<bool>("withModule");
    QTest::newRow("the build's binary, its module beside it") << true;
    QTest::newRow("a copy of the binary alone") << false;
}

void TestEndToEnd::splashVideoNeedsTheMediaModule()
{
    // The clip's frames are painted by the media module's player only: with it the
    // splash's video box shows the clip, without it the box stays black and the
    // program goes on.
    QFETCH(bool, withModule);
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        QSKIP("needs xwd");
    QTemporaryDir home;
    QString binary = qEnvironmentVariable("TUXELAN_BINARY");
    if (!withModule) {
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("bin")));
        const QString copy = home.filePath(QStringLiteral("bin/tuxelan"));
        QVERIFY(QFile::copy(binary, copy));
        binary = copy;
    }
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path(), xEnvironment());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(binary, {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });
    QVERIFY2(waitForWindow(program), "no window appeared");

    // The one-second clip ends on its last frame, which stays until the introduction.
    double lit = 0;
    QImage shot;
    QDeadlineTimer deadline(withModule ? 4000 : 2000);
    do {
        QThread::msleep(250);
        shot = screenshot();
        QVERIFY2(!shot.isNull(), "xwd gave no 32-bit screen dump");
        QVERIFY(shot.rect().contains(kSplashVideo));
        lit = litShare(shot, kSplashVideo);
    } while (withModule && lit < 0.9 && !deadline.hasExpired());
    if (!withModule)
        QThread::msleep(int(deadline.remainingTime())); // long enough for the clip to have shown, had it played
    // Above the box, the splash picture is there either way.
    QVERIFY(litShare(shot, QRect(130, 95, 760, 40)) > 0.9);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(5000);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    if (withModule) {
        QVERIFY2(lit >= 0.9, qPrintable(QStringLiteral("the video box is %1% lit").arg(lit * 100)));
        QVERIFY2(!errors.contains(QLatin1String("sounds and videos are off")), qPrintable(errors));
    } else {
        QVERIFY2(lit < 0.01, qPrintable(QStringLiteral("the video box is %1% lit").arg(lit * 100)));
        QVERIFY2(errors.contains(QLatin1String("sounds and videos are off")), qPrintable(errors));
    }
}

void TestEndToEnd::confinedAndStillWorking_data()
{
    QTest::addColumn<bool>("confined");
    QTest::newRow("as started by default") << true;
    QTest::newRow("--no-confinement") << false;
}

void TestEndToEnd::confinedAndStillWorking()
{
    QFETCH(bool, confined);
    // The program under strace: it restricts itself once it is up, from then on it
    // can no longer gain rights (/proc), and it goes on reading the disc and writing
    // drive c:: a viewer opened afterwards reads its picture and its clip, and writes
    // the picture's working file.
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("needs strace");
    QTemporaryDir home;
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path(), xEnvironment());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.confinement.debug=true"));
    const QString driveC = home.filePath(QStringLiteral("data/tuxelan/drive_c"));
    const QString disc = QDir(qEnvironmentVariable("TUXELAN_SAMPLE_DISC")).canonicalPath();
    const QString log = home.filePath(QStringLiteral("strace.log"));
    QProcess program;
    program.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                          QStringLiteral("trace=execve,landlock_restrict_self,openat"),
                          qEnvironmentVariable("TUXELAN_BINARY"), QStringLiteral("--disc"), disc};
    if (!confined)
        arguments.append(QStringLiteral("--no-confinement"));
    program.start(QStringLiteral("strace"), arguments);
    QVERIFY(program.waitForStarted(5000));
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    QVERIFY2(waitForWindow(program), "no window appeared");
    auto readLog = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    // The program's own restriction is the one looked for: its decoding process (a
    // child, in the trace too) restricts itself as it starts, whatever the options.
    const QString pid = readLog().section(QLatin1Char(' '), 0, 0);
    // (A call that another process's line cuts in two ends in strace's "resumed" line.)
    const QRegularExpression restricted(
        QStringLiteral("^%1 +(landlock_restrict_self\\(.*\\)|<\\.\\.\\. landlock_restrict_self resumed>.*) += 0$")
            .arg(pid),
        QRegularExpression::MultilineOption);
    // The media module is ready a little after the first frame, slower under strace and
    // on a loaded machine; the call's line is complete once its result is written.
    // (Unconfined, it never comes: what the log holds is checked below either way.)
    static_cast<void>(QTest::qWaitFor([&] { return restricted.match(readLog()).hasMatch(); }, confined ? 30000 : 3000));
    QString trace = readLog();
    const QRegularExpressionMatch restriction = restricted.match(trace);
    QCOMPARE(restriction.hasMatch(), confined);
    const qsizetype restrictedAt = confined ? restriction.capturedEnd() : trace.size();
    QVERIFY(trace.contains(QRegularExpression(QStringLiteral("^\\d+ +execve\\(\"[^\"]*tuxelan-decoder\""),
                                              QRegularExpression::MultilineOption)));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // Unconfined, it has what the test has (no more when the test runs confined).
    QFile ownStatus(QStringLiteral("/proc/self/status"));
    QVERIFY(ownStatus.open(QIODevice::ReadOnly));
    QCOMPARE(status.readAll().contains("NoNewPrivs:\t1"), confined || ownStatus.readAll().contains("NoNewPrivs:\t1"));

    // Up to a viewer of chapter 1 with a picture and a clip.
    QVERIFY(click(kVideoBox));
    QVERIFY(click(kIntroduction));
    QVERIFY(click(onStage(233, 48, 333, 33)));
    QVERIFY(click(onStage(255, 153, 289, 41)));
    QVERIFY(click(onStage(128, 88, 105, 81)));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(!QDir(driveC).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}, QDir::Files).isEmpty());

    // After the restriction: the disc read, drive c: written, nothing of either refused.
    trace = joinedCalls(readLog().mid(restrictedAt));
    int driveCWrites = 0;
    QStringList refused, discReads;
    const QRegularExpression opened(
        QStringLiteral("openat\\(AT_FDCWD, \"([^\"\\n]*)\", ([^)\\n]*)\\) += (-?\\d+)(.*)$"),
        QRegularExpression::MultilineOption);
    for (auto it = opened.globalMatch(trace); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString path = match.captured(1);
        const bool ok = match.captured(3).toInt() >= 0;
        if (!ok && match.captured(4).contains(QLatin1String("EACCES")))
            refused.append(path);
        if (ok && path.startsWith(disc))
            discReads.append(path);
        if (ok && path.startsWith(driveC) && match.captured(2).contains(QLatin1String("O_CREAT")))
            ++driveCWrites;
        QVERIFY2(ok || !(path.startsWith(disc) || path.startsWith(driveC)), qPrintable(match.captured(0)));
    }
    qInfo("after the restriction: %d files of the disc opened, %d written on drive c:, refused: %s",
          int(discReads.size()), driveCWrites,
          qPrintable(refused.isEmpty() ? QStringLiteral("nothing") : refused.join(QLatin1Char(' '))));
    QVERIFY(!discReads.filter(QRegularExpression(QStringLiteral("/avi/.*\\.avi$"),
                                                 QRegularExpression::CaseInsensitiveOption)).isEmpty());
    QVERIFY(!discReads.filter(QRegularExpression(QStringLiteral("/map/.*\\.bmw$"),
                                                 QRegularExpression::CaseInsensitiveOption)).isEmpty());
    QVERIFY(driveCWrites > 0);
    QCOMPARE(program.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
