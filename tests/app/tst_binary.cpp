// The real program binary: its command line and its start on the sample disc.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestBinary : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void startsOnTheSampleDisc();
    void loadsItsMediaModule_data();
    void loadsItsMediaModule();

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

void TestBinary::loadsItsMediaModule_data()
{
    QTest::addColumn<QString>("module"); // beside a copy of the binary: "none", "broken"; or "built"
    QTest::addColumn<QString>("said");   // a line on stderr, as a pattern; %1 is the binary's directory
    QTest::newRow("the build's module beside the binary")
        << "built" << "the media back end is ready \\(%1/tuxelan-media\\.so\\)";
    QTest::newRow("no module")
        << "none" << "^tuxelan: sounds and videos are off: there is no media module at /\\S+/tuxelan-media\\.so"
                     " or %1/tuxelan-media\\.so$";
    QTest::newRow("a file that is not a module")
        << "broken" << "^tuxelan: sounds and videos are off: cannot load the media module: %1/tuxelan-media\\.so: .+$";
}

void TestBinary::loadsItsMediaModule()
{
    QFETCH(QString, module);
    QFETCH(QString, said);
    const QString disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (!QFileInfo::exists(disc + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    QTemporaryDir home;
    QString program = binary();
    if (module != QLatin1String("built")) {
        // A copy of the binary in a directory of its own, without the build's module.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("bin")));
        program = home.filePath(QStringLiteral("bin/tuxelan"));
        QVERIFY(QFile::copy(binary(), program));
        if (module == QLatin1String("broken")) {
            QFile broken(home.filePath(QStringLiteral("bin/tuxelan-media.so")));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(4096, 'x'));
        }
    }
    const QString directory = QFileInfo(program).canonicalPath();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.media.module.debug=true"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--disc"), disc});
    QVERIFY(process.waitForStarted(5000));
    // With a module or without, the program shows its first screen and goes on.
    const bool ended = process.waitForFinished(3000);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(!ended, qPrintable(errors));
    process.kill();
    process.waitForFinished(5000);
    const QRegularExpression line(said.arg(QRegularExpression::escape(directory)),
                                  QRegularExpression::MultilineOption);
    QVERIFY2(errors.contains(line), qPrintable(errors));
    QCOMPARE(errors.count(QLatin1String("sounds and videos are off")), module == QLatin1String("built") ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestBinary)
#include "tst_binary.moc"
