// The real program binary: its command line and its start on the sample disc.

#include "support/programhome.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built program as a child process and judges it from outside, by its exit code, its
// output, the files it makes and whether it keeps running. Tests that take a table run once per
// row of their _data() function. Those that need the sample disc skip when its marker file is
// absent, and give the program a temporary home so that runs don't meet each other's settings or
// locks.
class TestBinary : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void startsOnTheSampleDisc_data();
    void startsOnTheSampleDisc();
    void loadsItsMediaModule_data();
    void loadsItsMediaModule();
    void saysNothingUnlessAsked_data();
    void saysNothingUnlessAsked();
    void oneProgramPerDriveC();

private:
    // With the variable unset the path is empty, the process doesn't start, and the test fails at
    // its first wait.
    static QString binary() { return qEnvironmentVariable("TUXELAN_BINARY"); }
    static bool haveSampleDisc()
    {
        return QFileInfo::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete"));
    }
    // An environment of its own under `home`: data, settings and runtime directory.
    static QProcessEnvironment homeEnvironment(const QString &home);
};

// Logging rules inherited from the shell could add or hide lines on stderr, which
// saysNothingUnlessAsked() counts. The child also gets no address for the session bus of whoever
// runs the tests.
QProcessEnvironment TestBinary::homeEnvironment(const QString &home)
{
    QProcessEnvironment environment = tuxelan::testing::programHome(home);
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

void TestBinary::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // The two kinds of row are compared differently: a status 2 row must give the whole message
    // after "tuxelan: ", while a status 0 row needs only a piece of the output.
    QTest::addColumn<QString>("output"); // in stdout; for status 2 the error line on stderr
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--disc PATH";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "tuxelan ";
    QTest::newRow("missing disc") << QStringList{"--disc", "/nonexistent/disc"} << 2
                                  << "--disc /nonexistent/disc: no such directory or disc image";
    QTest::newRow("missing bare path") << QStringList{"/nonexistent/disc.iso"} << 2
                                       << "/nonexistent/disc.iso: no such directory or disc image";
    QTest::newRow("drive c: given a file") << QStringList{"--drive", "c=/etc/hostname"} << 2
                                           << "--drive c=/etc/hostname: /etc/hostname is a file, and drive c: must be a"
                                              " directory (it holds the program's working files)";
    QTest::newRow("--disc without its path")
        << QStringList{"--disc"} << 2 << "--disc needs a value: a directory, a disc image (.iso, .bin) or a .cue sheet";
    QTest::newRow("missing drive directory") << QStringList{"--drive", "e=/nonexistent/e"} << 2
                                             << "--drive e=/nonexistent/e: no such directory or disc image";
    QTest::newRow("bad drive letter")
        << QStringList{"--drive", "1=/tmp"} << 2
        << "--drive '1=/tmp': expected a letter c to z, '=' and a directory or disc image, as in --drive e=/media/cdrom";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "unknown option '--frobnicate'";
    QTest::newRow("unknown scale") << QStringList{"--scale", "2"} << 2 << "--scale '2': expected 1, fit or integer";
}

void TestBinary::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QProcess process;
    process.start(binary(), arguments);
    QVERIFY(process.waitForFinished(10000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // Checked before the code, because an exit code means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    if (status == 2) {
        // One line that says what was wrong, one that says where to look; no usage text.
        QCOMPARE(errors, QStringLiteral("tuxelan: %1\nTry 'tuxelan --help' for more information.\n").arg(output));
        QVERIFY(out.isEmpty());
    } else {
        // A part is enough here, so the version row holds without naming a version number.
        QVERIFY2(out.contains(output), qPrintable(out));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }
}

void TestBinary::startsOnTheSampleDisc_data()
{
    // The column names an environment variable and not a path; the test looks its value up, so a
    // row can be listed even where the image does not exist.
    QTest::addColumn<QString>("disc");   // TUXELAN_SAMPLE_DISC or TUXELAN_SAMPLE_IMAGE
    QTest::addColumn<bool>("bare");      // given without --disc, as a file manager does
    QTest::newRow("--disc DIRECTORY") << "TUXELAN_SAMPLE_DISC" << false;
    QTest::newRow("--disc IMAGE") << "TUXELAN_SAMPLE_IMAGE" << false;
    QTest::newRow("a bare image path, as the desktop entry's %f passes it") << "TUXELAN_SAMPLE_IMAGE" << true;
}

void TestBinary::startsOnTheSampleDisc()
{
    QFETCH(QString, disc);
    QFETCH(bool, bare);
    const QString path = qEnvironmentVariable(qPrintable(disc));
    // The marker vouches for the disc directory alone, so the path is checked as well: a missing
    // image skips its own rows.
    if (!haveSampleDisc() || !QFileInfo::exists(path))
        QSKIP("the sample disc has not been built");
    // Declared before the process and so destroyed after it: the directory is not removed while
    // the program may still be writing there.
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(homeEnvironment(home.path()));
    process.start(binary(), bare ? QStringList{path} : QStringList{QStringLiteral("--disc"), path});
    QVERIFY(process.waitForStarted(5000));
    // It finds the disc, shows its first screen and keeps running.
    QVERIFY2(!process.waitForFinished(3000), process.readAllStandardError().constData());
    // The program was given no drive c:, so it must have made its default one under the temporary
    // home.
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/data/tuxelan/drive_c")).isDir());
    process.kill();
    process.waitForFinished(5000);
}

void TestBinary::loadsItsMediaModule_data()
{
    QTest::addColumn<QString>("module"); // beside a copy of the binary: "none", "broken"; or "built"
    // The patterns are regular expressions, so dots in file names are escaped. The "no module" row
    // expects both places that were searched to be named, the second being the binary's own
    // directory.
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
    // The built row runs the binary where it stands, with the module beside it. The other rows
    // need a directory where that module cannot be found.
    if (module != QLatin1String("built")) {
        // A copy of the binary in a directory of its own, without the build's module.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("bin")));
        program = home.filePath(QStringLiteral("bin/tuxelan"));
        QVERIFY(QFile::copy(binary(), program));
        if (module == QLatin1String("broken")) {
            QFile broken(home.filePath(QStringLiteral("bin/tuxelan-media.so")));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            // The file exists but holds 4096 letters x, which no loader accepts as a library. This
            // reaches the "cannot load" message and not the "there is no media module" one.
            broken.write(QByteArray(4096, 'x'));
        }
    }
    // Links are resolved so that the directory matches the text in the messages even when the
    // temporary directory is reached through a symbolic link.
    const QString directory = QFileInfo(program).canonicalPath();
    QProcessEnvironment environment = tuxelan::testing::programHome(home.path());
    // The built row waits for a debug line of this category, which must be switched on. That is
    // why this test takes programHome() directly and sets its own rules.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.media.module.debug=true"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--disc"), disc});
    QVERIFY(process.waitForStarted(5000));
    // With a module or without, the program shows its first screen and goes on.
    const bool ended = process.waitForFinished(3000);
    // Read before the kill, so that the output is at hand for the failure message if the program
    // ended early.
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(!ended, qPrintable(errors));
    process.kill();
    process.waitForFinished(5000);
    // The directory is escaped so that a dot in it matches only a dot. The multiline option lets ^
    // and $ match at each line of stderr and not just at its two ends.
    const QRegularExpression line(said.arg(QRegularExpression::escape(directory)),
                                  QRegularExpression::MultilineOption);
    QVERIFY2(errors.contains(line), qPrintable(errors));
    // The warning must come exactly once when the module is absent or broken, and not at all when
    // it loads.
    QCOMPARE(errors.count(QLatin1String("sounds and videos are off")), module == QLatin1String("built") ? 0 : 1);
}

void TestBinary::saysNothingUnlessAsked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings"); // the settings file, empty for none
    // Without --verbose the list is complete and in order, so an empty list demands silence. With
    // --verbose it names lines that must be among the others.
    QTest::addColumn<QStringList>("said");    // the program's own lines on stderr, as patterns
    QTest::newRow("a normal start") << QStringList{} << QByteArray() << QStringList{};
    QTest::newRow("--verbose") << QStringList{"--verbose"} << QByteArray()
                               << QStringList{"^tuxelan\\.program: the disc is scrambled with the key 0x[0-9A-F]{4}$",
                                              "^tuxelan\\.media\\.module: the media back end is ready"};
    // The valid windowed=false must pass without a word, so three values give two expected lines.
    QTest::newRow("a settings file with one good and two bad values")
        << QStringList{} << QByteArray("[display]\nscale=huge\nwindowed=false\n[disc]\nscrambleKey=0xZZ\n")
        << QStringList{"^tuxelan: ignoring display/scale=huge in \\S+/config/tuxelan/tuxelan\\.conf: expected 1, fit or integer$",
                       "^tuxelan: ignoring disc/scrambleKey=0xZZ in \\S+/tuxelan\\.conf: expected a value from 0 to 0xFFFF$"};
}

void TestBinary::saysNothingUnlessAsked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, said);
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
    QTemporaryDir home;
    if (!settings.isEmpty()) {
        // The program looks for its settings in config/tuxelan under the home, as the paths in the
        // expected messages show. Without settings no file is made, which tests a first start.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/tuxelan")));
        QFile file(home.filePath(QStringLiteral("config/tuxelan/tuxelan.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    QProcess process;
    process.setProcessEnvironment(homeEnvironment(home.path()));
    process.start(binary(), arguments + QStringList{QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(process.waitForStarted(5000));
    // Long enough for the disc's key and the media module.
    QVERIFY(!process.waitForFinished(2500));
    // Asks the program to end, where the other tests kill it: this one also checks that it closes
    // by itself within five seconds and returns 0.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    // Lines of the program's own: "tuxelan: ..." or a category of its own. Other
    // libraries' chatter is not the program's to silence here.
    QStringList own;
    // One prefix catches both forms, "tuxelan: ignoring ..." and "tuxelan.program: ...".
    for (const QString &line : QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("tuxelan")))
            own.append(line);
    // Further lines are allowed here, so each pattern has only to match some line, in whatever
    // order.
    if (arguments.contains(QLatin1String("--verbose"))) {
        for (const QString &pattern : std::as_const(said))
            QVERIFY2(!own.filter(QRegularExpression(pattern)).isEmpty(), qPrintable(own.join(QLatin1Char('\n'))));
        return;
    }
    // Comparing the counts first makes a stray line fail the test, and keeps own.at(i) within
    // range, since a failed QCOMPARE returns from the function.
    QCOMPARE(own.size(), said.size());
    for (int i = 0; i < said.size(); ++i)
        QVERIFY2(own.at(i).contains(QRegularExpression(said.at(i))), qPrintable(own.at(i)));
}

void TestBinary::oneProgramPerDriveC()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
    QTemporaryDir home, otherDriveC;
    // The same environment serves all four processes, so they share one default drive c: and one
    // runtime directory. Only the third is given another drive c:.
    const QProcessEnvironment environment = homeEnvironment(home.path());
    const QStringList onTheDisc{QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")};
    auto start = [&](QProcess &process, const QStringList &more = {}) {
        process.setProcessEnvironment(environment);
        process.start(binary(), onTheDisc + more);
        return process.waitForStarted(5000);
    };
    const auto stopAll = [](std::initializer_list<QProcess *> processes) {
        for (QProcess *process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    };

    QProcess first;
    QVERIFY(start(first));
    // The first program must still be running, and have had time to take its drive, before the
    // second starts.
    QVERIFY2(!first.waitForFinished(1500), first.readAllStandardError().constData());

    // A second start on the same drive c: asks the first to come forward and ends.
    QProcess second;
    QVERIFY(start(second));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Resolved only now, because the first program creates the directory and a path that doesn't
    // exist has no canonical form.
    const QString driveC = QFileInfo(home.filePath(QStringLiteral("data/tuxelan/drive_c"))).canonicalFilePath();
    QCOMPARE(QString::fromLocal8Bit(second.readAllStandardOutput()),
             QStringLiteral("tuxelan: already running on drive c: %1; its window was brought to the front\n").arg(driveC));
    QCOMPARE(first.state(), QProcess::Running);
    // The socket it listens on is the user's alone.
    const QFileInfoList sockets = QDir(home.path()).entryInfoList({QStringLiteral("tuxelan-*.socket")}, QDir::System);
    // Sockets are listed through QDir::System, as they are neither plain files nor directories.
    // One is expected: the second program must not have left its own.
    QCOMPARE(sockets.size(), 1);
    // Masks out the owner's bits and requires that group and others can neither read nor write.
    QCOMPARE(sockets.first().permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    // Another drive c: is another program.
    QProcess third;
    // Shares the home with the first but not the drive, so staying up for two seconds shows that
    // the lock goes by drive c: and not by user or home.
    QVERIFY(start(third, {QStringLiteral("--drive"), QStringLiteral("c=") + otherDriveC.path()}));
    QVERIFY2(!third.waitForFinished(2000), third.readAllStandardOutput().constData());

    // A program killed outright leaves no lock that keeps the next one out.
    first.kill();
    // The first must be gone before the fourth starts, or the fourth would find it running and end
    // as the second did.
    QVERIFY(first.waitForFinished(5000));
    QProcess fourth;
    QVERIFY(start(fourth));
    QVERIFY2(!fourth.waitForFinished(2000), fourth.readAllStandardOutput().constData());
    // The first two have already ended, so these are the ones left to stop.
    stopAll({&third, &fourth});
}

// The test itself needs no display connection, since the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestBinary)
#include "tst_binary.moc"
