// Working files on drive c: when the program is killed while writing one, and what
// the next start removes of what a killed run left.

#include "shell/program.h"
#include "course/coursedata.h"
#include "disc/directoryroot.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace tuxelan;

namespace {

// The names of the course's working files at the root of drive c:.
QStringList workingFileNames()
{
    QStringList names;
    for (const QString &file : CourseData::workingFiles())
        names.append(file.section(QLatin1Char('\\'), -1));
    return names;
}

} // namespace

class TestWorkingFiles : public QObject {
    Q_OBJECT
private slots:
    void killedWhileWritingLeavesOldOrNew();
    void leftoversOfAKilledRun_data();
    void leftoversOfAKilledRun();
};

void TestWorkingFiles::killedWhileWritingLeavesOldOrNew()
{
    // A child replaces c:\01.jpg over and over with one of two contents of different
    // sizes; killed at a random moment, the name holds one of them whole.
    QTemporaryDir driveC;
    const QByteArray first(700 * 1024, 'A');
    const QByteArray second(300 * 1024, 'B');
    DirectoryRoot root(driveC.path(), true);
    QVERIFY(root.writeFile({QStringLiteral("01.jpg")}, first));
    QRandomGenerator random(15);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            DirectoryRoot writer(driveC.path(), true);
            for (int i = 0;; ++i)
                writer.writeFile({QStringLiteral("01.jpg")}, i % 2 ? first : second);
        }
        ::usleep(useconds_t(random.bounded(200, 5000)));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QFile file(driveC.filePath(QStringLiteral("01.jpg")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("no file after round %1").arg(round)));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes == first || bytes == second,
                 qPrintable(QStringLiteral("round %1: %2 bytes, a mixture").arg(round).arg(bytes.size())));
    }
    qInfo("%d half-written temporaries were left by the 60 kills",
          int(QDir(driveC.path()).entryList({QStringLiteral(".tuxelan-*")}, QDir::Files | QDir::Hidden).size()));

    // The next start removes the working file and every temporary.
    root.removeLeftovers(workingFileNames());
    QCOMPARE(QDir(driveC.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

void TestWorkingFiles::leftoversOfAKilledRun_data()
{
    // "program": written by the program in a run that was killed; "user": put there
    // by the user, in a folder given as drive c:.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a working picture") << QStringLiteral("03.jpg") << "program" << false << true;
    QTest::newRow("the closing picture, in capitals") << QStringLiteral("END.BMP") << "program" << false << true;
    QTest::newRow("a half-written temporary") << QStringLiteral(".tuxelan-partial-Ab12Cd") << "user" << false << true;
    QTest::newRow("a temporary of an earlier version") << QStringLiteral(".tuxelan-x1Y2z3") << "user" << false << true;
    QTest::newRow("a working picture's name, the user's own") << QStringLiteral("01.jpg") << "user" << false << false;
    QTest::newRow("the closing picture's name, the user's own") << QStringLiteral("End.bmp") << "user" << false << false;
    QTest::newRow("a file of the user's") << QStringLiteral("notes.txt") << "user" << false << false;
    QTest::newRow("a name like a temporary, longer") << QStringLiteral(".tuxelan-instance.lock") << "user" << false << false;
    QTest::newRow("a picture of another name") << QStringLiteral("05.jpg") << "user" << false << false;
    QTest::newRow("a directory named as a working file") << QStringLiteral("01.bmp") << "user" << true << false;
    QTest::newRow("a disc copy's directory") << QStringLiteral("temp") << "user" << true << false;
}

void TestWorkingFiles::leftoversOfAKilledRun()
{
    QFETCH(QString, name);
    QFETCH(QString, writer);
    QFETCH(bool, directory);
    QFETCH(bool, removed);
    QTemporaryDir driveC;
    const QString path = driveC.filePath(name);
    if (directory) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (writer == QLatin1String("program")) {
        DirectoryRoot killedRun(driveC.path(), true);
        QVERIFY(killedRun.writeFile({name}, "left over"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    DirectoryRoot root(driveC.path(), true);
    QCOMPARE(root.removeLeftovers(workingFileNames()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
}

QTEST_GUILESS_MAIN(TestWorkingFiles)
#include "tst_workingfiles.moc"
