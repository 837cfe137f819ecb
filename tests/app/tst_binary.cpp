// The real program binary: its command line and its start on the sample disc.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestBinary : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void startsOnTheSampleDisc();

private:
    static QString binary() { return qEnvironmentVariable("TUXELAN_BINARY"); }
};

void TestBinary::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // expected in stdout or stderr
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--disc PATH";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "tuxelan ";
    QTest::newRow("missing disc directory") << QStringList{"--disc", "/nonexistent/disc"} << 2 << "/nonexistent/disc: no such directory";
    QTest::newRow("missing drive directory") << QStringList{"--drive", "e=/nonexistent/e"} << 2 << "/nonexistent/e: no such directory";
    QTest::newRow("bad drive letter") << QStringList{"--drive", "1=/tmp"} << 2 << "letter c to z";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "unknown option --frobnicate";
}

void TestBinary::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QProcess process;
    process.start(binary(), arguments);
    QVERIFY(process.waitForFinished(10000));
    const QString all = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(all.contains(output), qPrintable(all));
}

void TestBinary::startsOnTheSampleDisc()
{
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!QFileInfo::exists(disc + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binary(), {QStringLiteral("--disc"), disc});
    QVERIFY(process.waitForStarted(5000));
    // It finds the disc, shows its first screen and keeps running.
    QVERIFY2(!process.waitForFinished(3000), process.readAllStandardError().constData());
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/tuxelan/drive_c")).isDir());
    process.kill();
    process.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestBinary)
#include "tst_binary.moc"
