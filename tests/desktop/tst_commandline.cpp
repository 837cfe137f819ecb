// The command line's options and messages, the settings file and the stage's scale.

#include "desktop/commandline.h"
#include "desktop/displaymode.h"
#include "desktop/settings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;

namespace {

// A readable summary of what was parsed: discs|drives|windowed|scale|verbose,help,version
QString summary(const CommandLine &parsed)
{
    // Drives are written in the order parsed, as letter=path, so a row also shows how the letter
    // was normalised.
    QStringList drives;
    for (const auto &drive : parsed.drives)
        drives.append(QString(drive.letter) + QLatin1Char('=') + drive.path);
    // The optional keeps "not given" (-) apart from an explicit 0 or 1; only the first leaves the
    // choice to the settings file.
    const QString windowed = parsed.windowed ? QString::number(*parsed.windowed) : QStringLiteral("-");
    const QString scale = parsed.scale ? scaleModeName(*parsed.scale) : QStringLiteral("-");
    // With just --scale=fit the result is "||-|fit|000": no discs, no drives, windowed not given,
    // the mode, then the three flags as digits. The unconfined suffix appears only when the flag
    // is set, so the other rows need not mention it.
    return QStringList{parsed.discs.join(QLatin1Char(',')), drives.join(QLatin1Char(',')), windowed, scale,
                       QStringLiteral("%1%2%3").arg(int(parsed.verbose)).arg(int(parsed.help)).arg(int(parsed.version))}
               .join(QLatin1Char('|'))
           + (parsed.noConfinement ? QStringLiteral("|unconfined") : QString());
}

// Follows the same scheme as summary(): a dash is an absent value. The key is printed in
// lower-case hexadecimal without a prefix, so 0x5AA5 in the file reads 5aa5 here, and confinement
// is added only when the file gave a usable value.
QString settingsSummary(const Settings &settings)
{
    return QStringList{settings.scale ? scaleModeName(*settings.scale) : QStringLiteral("-"),
                       settings.windowed ? QString::number(*settings.windowed) : QStringLiteral("-"),
                       settings.scrambleKey ? QString::number(*settings.scrambleKey, 16) : QStringLiteral("-")}
               .join(QLatin1Char('|'))
           + (settings.confinement ? QStringLiteral("|confinement=%1").arg(int(*settings.confinement)) : QString());
}

} // namespace

// The _data slots supply rows to the slot of the same name, which runs once for each row. Parsing
// is judged through the summaries above, so a change to their format has to be carried into the
// expected strings of every row.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refusedInOneLine_data();
    void refusedInOneLine();
    void usageNamesEveryFormAndKey();
    void settingsFile_data();
    void settingsFile();
    void scaleFactor_data();
    void scaleFactor();
    void smallScreensShrinkTheStage();
    void onlyTheDocumentedFileIsRead();
    void rememberedDiscReadsBackAsWritten_data();
    void rememberedDiscReadsBackAsWritten();
};

void TestCommandLine::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing: everything left to the settings") << QStringList{} << "||-|-|000";
    QTest::newRow("a bare path is a disc") << QStringList{"/media/cd.iso"} << "/media/cd.iso||-|-|000";
    QTest::newRow("bare paths and --disc keep their order")
        << QStringList{"one.iso", "--disc", "two.cue", "three"} << "one.iso,two.cue,three||-|-|000";
    // The double dash itself is dropped; what follows is taken as a disc even though it spells a
    // known option.
    QTest::newRow("after -- a dash starts a path") << QStringList{"--", "--windowed"} << "--windowed||-|-|000";
    QTest::newRow("--windowed") << QStringList{"--windowed"} << "||1|-|000";
    // Both options write the same optional, so the result is 0, an explicit choice of full screen,
    // and not a dash.
    QTest::newRow("the last of --windowed and --fullscreen wins")
        << QStringList{"--windowed", "--fullscreen"} << "||0|-|000";
    QTest::newRow("--scale integer") << QStringList{"--scale", "integer"} << "||-|integer|000";
    QTest::newRow("--scale=fit") << QStringList{"--scale=fit"} << "||-|fit|000";
    QTest::newRow("--scale 1") << QStringList{"--scale", "1"} << "||-|1|000";
    QTest::newRow("--verbose, -h, --version") << QStringList{"--verbose", "-h", "--version"} << "||-|-|111";
    // Covers the separate and the joined form at once. Only the first '=' after the option name
    // ends the name, so --drive=c=/y still carries c=/y as its value, and the capital E comes out
    // as e.
    QTest::newRow("drives") << QStringList{"--drive", "E=/x", "--drive=c=/y"} << "|e=/x,c=/y|-|-|000";
    QTest::newRow("--no-confinement") << QStringList{"--no-confinement", "x.iso"} << "x.iso||-|-|000|unconfined";
    // An option that needs a value takes the next argument whatever it starts with, so this one is
    // never looked up as an option.
    QTest::newRow("a value that looks like an option is a value")
        << QStringList{"--disc", "--weird-name"} << "--weird-name||-|-|000";
}

void TestCommandLine::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, summary);
    QString error;
    const auto parsed = CommandLine::parse(arguments, &error);
    // The error text is shown if parsing fails, so a broken row tells which argument was refused.
    QVERIFY2(parsed, qPrintable(error));
    // The fetched variable hides the function of the same name; the leading :: reaches the
    // function.
    QCOMPARE(::summary(*parsed), summary);
}

void TestCommandLine::refusedInOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "unknown option '--frobnicate'";
    // The name is cut at '=' before it is reported, so the value does not appear in the message.
    QTest::newRow("unknown option with a value") << QStringList{"--frob=1"} << "unknown option '--frob'";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "unknown option '-x'";
    QTest::newRow("--disc without a path")
        << QStringList{"--disc"} << "--disc needs a value: a directory, a disc image (.iso, .bin) or a .cue sheet";
    // An empty value is distinct from a missing one: the row above says "needs a value", this one
    // "needs a path".
    QTest::newRow("--disc with an empty path")
        << QStringList{"--disc="} << "--disc needs a path: a directory, a disc image (.iso, .bin) or a .cue sheet";
    QTest::newRow("--scale without a mode") << QStringList{"--scale"} << "--scale needs a value: 1, fit or integer";
    QTest::newRow("--scale with another mode") << QStringList{"--scale", "2"} << "--scale '2': expected 1, fit or integer";
    QTest::newRow("--windowed with a value")
        << QStringList{"--windowed=yes"} << "--windowed takes no value (given '--windowed=yes')";
    QTest::newRow("--drive without a value") << QStringList{"--drive"} << "--drive needs a value: X=PATH";
    // The letter b lies just below the accepted range of c to z, and the message quotes the whole
    // value as it was typed.
    QTest::newRow("--drive b")
        << QStringList{"--drive", "b=/x"}
        << "--drive 'b=/x': expected a letter c to z, '=' and a directory or disc image, as in --drive e=/media/cdrom";
    QTest::newRow("--drive without =")
        << QStringList{"--drive", "e/x"}
        << "--drive 'e/x': expected a letter c to z, '=' and a directory or disc image, as in --drive e=/media/cdrom";
    // The letters are compared after lower-casing, so e and E clash. The message quotes the second
    // value as typed but names the drive in lower case.
    QTest::newRow("--drive twice") << QStringList{"--drive", "e=/x", "--drive", "E=/y"}
                                   << "--drive 'E=/y': drive e: is given twice";
    QTest::newRow("--no-confinement with a value")
        << QStringList{"--no-confinement=1"} << "--no-confinement takes no value (given '--no-confinement=1')";
    // Two arguments are wrong here; parsing stops at the bad scale, so the unknown option after it
    // is not mentioned.
    QTest::newRow("the first mistake is the one told")
        << QStringList{"--scale", "big", "--frobnicate"} << "--scale 'big': expected 1, fit or integer";
}

void TestCommandLine::refusedInOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QString error;
    // A refusal is an empty result together with the text in error; neither is checked alone.
    QVERIFY(!CommandLine::parse(arguments, &error));
    QCOMPARE(error, message);
    QVERIFY(!error.contains(QLatin1Char('\n')));
}

void TestCommandLine::usageNamesEveryFormAndKey()
{
    const QString usage = CommandLine::usage();
    // Each needle is looked for as a plain substring and doubles as the failure message. Renaming
    // an option, a settings key or a shortcut in the usage text means changing it here as well.
    for (const char *needle : {"--disc PATH", "a directory", ".iso", ".bin", ".cue", "--drive X=PATH", "--windowed",
                               "--fullscreen", "--scale MODE", "integer", "--verbose", "--help", "--version",
                               "tuxelan.conf", "[display]", "scale=1|fit|integer", "windowed=false|true", "[disc]",
                               "scrambleKey=", "--no-confinement", "[security]", "confinement=", "F11", "Alt+Enter",
                               "Esc", "Ctrl+Q", "SIGTERM"})
        QVERIFY2(usage.contains(QLatin1String(needle)), needle);
    // The course's own keys, beside the window's.
    for (const char *keys : {"Tab, Shift+Tab", "arrow keys", "Enter, Space", "Backspace, Alt+Left"})
        QVERIFY2(usage.contains(QLatin1String(keys)), keys);
    // Keeps the help readable on a terminal 80 columns wide; an offending line is printed in full
    // when the check fails.
    for (const QString &line : usage.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

void TestCommandLine::settingsFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("summary"); // scale|windowed|key
    QTest::addColumn<QStringList>("problems");
    // Keys that are absent leave their optionals empty and are no problem worth reporting.
    QTest::newRow("empty") << QByteArray() << "-|-|-" << QStringList{};
    QTest::newRow("every key")
        << QByteArray("[display]\nscale=integer\nwindowed=true\n[disc]\nscrambleKey=0x5AA5\n") << "integer|1|5aa5"
        << QStringList{};
    QTest::newRow("other spellings of truth") << QByteArray("[display]\nwindowed=no\nscale=fit\n") << "fit|0|-"
                                              << QStringList{};
    // A bad value costs only its own key: scale stays unset while windowed from the same section
    // is still read.
    QTest::newRow("unknown scale")
        << QByteArray("[display]\nscale=huge\nwindowed=false\n") << "-|0|-"
        << QStringList{"ignoring display/scale=huge in %1: expected 1, fit or integer"};
    // 0x10000 is one above the largest accepted key, 0xFFFF. Both bad values are reported, in the
    // order scale, windowed, key in which the summary lists them.
    QTest::newRow("malformed windowed and key, scale kept")
        << QByteArray("[display]\nscale=1\nwindowed=maybe\n[disc]\nscrambleKey=0x10000\n") << "1|-|-"
        << QStringList{"ignoring display/windowed=maybe in %1: expected true or false",
                       "ignoring disc/scrambleKey=0x10000 in %1: expected a value from 0 to 0xFFFF"};
    QTest::newRow("confinement off") << QByteArray("[security]\nconfinement=false\n") << "-|-|-|confinement=0"
                                     << QStringList{};
    QTest::newRow("confinement malformed")
        << QByteArray("[security]\nconfinement=sometimes\n") << "-|-|-"
        << QStringList{"ignoring security/confinement=sometimes in %1: expected true or false"};
    // A key that is present without a value is reported, unlike one that is missing altogether.
    QTest::newRow("empty value") << QByteArray("[display]\nscale=\n") << "-|-|-"
                                 << QStringList{"ignoring display/scale= in %1: expected 1, fit or integer"};
}

void TestCommandLine::settingsFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, summary);
    QFETCH(QStringList, problems);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("tuxelan.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the contents to disk; without it the QSettings opened next could read an
    // empty file.
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    QStringList said;
    QCOMPARE(settingsSummary(Settings::read(settings, &said)), summary);
    // The rows are built before the temporary directory exists, so they carry %1 where the path
    // belongs and it is filled in here.
    for (QString &problem : problems)
        problem = problem.arg(path);
    // Reading has already run inside the comparison above and filled this list, so the two checks
    // must keep their order.
    QCOMPARE(said, problems);
}

void TestCommandLine::onlyTheDocumentedFileIsRead()
{
    // Files a settings library would also look in: the organisation's own file and the
    // system's configuration directories. None of them may turn the confinement off.
    QTemporaryDir root;
    // Both directories lie inside the temporary one, so the real configuration of whoever runs the
    // test is neither read nor changed.
    const QString configHome = root.filePath(QStringLiteral("config"));
    const QString systemDir = root.filePath(QStringLiteral("xdg"));
    for (const QString &file : {configHome + QStringLiteral("/tuxelan.conf"),
                                systemDir + QStringLiteral("/tuxelan/tuxelan.conf"),
                                systemDir + QStringLiteral("/tuxelan.conf")}) {
        // The decoy files differ in depth, so the parent directory of each is made before it is
        // opened for writing.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Every decoy sets two keys, so one read by mistake shows up in confinement and in scale
        // alike.
        settings.write("[security]\nconfinement=false\n[display]\nscale=fit\n");
    }
    const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemDir));
    // A failing QVERIFY or QCOMPARE returns from the function at once; the guard still puts the
    // variables back, so later tests in this process do not inherit the temporary paths.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", savedHome);
        qputenv("XDG_CONFIG_DIRS", savedDirs);
    });
    // The expected path lies in a tuxelan subdirectory, one level below the first decoy. That file
    // has not been created yet, so the read that follows starts with no user file.
    QCOMPARE(Settings::userFilePath(), configHome + QStringLiteral("/tuxelan/tuxelan.conf"));
    QStringList problems;
    Settings read = Settings::readUserFile(&problems);
    // This tests that the optional is empty, not that it holds false: a decoy that had been read
    // would give an engaged optional and fail here.
    QVERIFY(!read.confinement);
    QVERIFY(!read.scale);

    // The documented file is read.
    QVERIFY(QDir().mkpath(configHome + QStringLiteral("/tuxelan")));
    QFile documented(Settings::userFilePath());
    QVERIFY(documented.open(QIODevice::WriteOnly));
    documented.write("[security]\nconfinement=false\n");
    // The file has to be complete on disk before it is read back below.
    documented.close();
    read = Settings::readUserFile(&problems);
    // Comparing with an optional that holds false tells "read as false" from "not read", which a
    // plain negation could not.
    QCOMPARE(read.confinement, std::optional<bool>(false));
    // Both reads were given this one list, so a missing file is not reported as a problem either.
    QCOMPARE(problems, QStringList{});
}

void TestCommandLine::scaleFactor_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QSize>("screen"); // logical pixels
    QTest::addColumn<double>("devicePixelRatio");
    QTest::addColumn<double>("factor");
    QTest::newRow("1 on a large screen") << "1" << QSize(3840, 2160) << 1.0 << 1.0;
    // Fit takes the smaller of width/800 and height/600: here 2.4 and 1.8, so the height decides.
    // The next row gives 1.5 and 2.0, so there the width does.
    QTest::newRow("fit, 4:3 kept by the height") << "fit" << QSize(1920, 1080) << 1.0 << 1.8;
    QTest::newRow("fit, by the width") << "fit" << QSize(1200, 1200) << 1.0 << 1.5;
    // The plain ratio would be 1.01 both ways; a gain this slight is dropped and the stage stays
    // at exactly 1.
    QTest::newRow("fit on a screen that nearly fits") << "fit" << QSize(808, 606) << 1.0 << 1.0;
    // The ratio is 0.8, but this function never goes below 1 in these rows; shrinking is checked
    // separately through stageShrinkFactor.
    QTest::newRow("fit on a small screen does not shrink") << "fit" << QSize(640, 480) << 1.0 << 1.0;
    QTest::newRow("integer on 1920x1080") << "integer" << QSize(1920, 1080) << 1.0 << 1.0;
    QTest::newRow("integer on 1700x1300") << "integer" << QSize(1700, 1300) << 1.0 << 2.0;
    // The ratios are 4.8 and 3.6, and the smaller is rounded down to 3. By the same rule 1920x1080
    // gives 1.8 and so stays at 1.
    QTest::newRow("integer on 3840x2160") << "integer" << QSize(3840, 2160) << 1.0 << 3.0;
    QTest::newRow("integer exactly twice") << "integer" << QSize(1600, 1200) << 1.0 << 2.0;
    // Rounding 0.8 down would give 0, so the factor has a floor of 1.
    QTest::newRow("integer on a small screen") << "integer" << QSize(640, 480) << 1.0 << 1.0;
    // Whole device pixels: 2560x1440 at 1.25 is 2048x1152 logical; two device pixels
    // per stage pixel fit (1600x1200 device pixels), which is 1.6 logical.
    QTest::newRow("integer at a fractional ratio") << "integer" << QSize(2048, 1152) << 1.25 << 1.6;
    // The screen is 1920x1200 in device pixels, room for 2.4 by 2.0 stages. Two device pixels per
    // stage pixel, divided by the ratio 2, make a logical factor of 1.
    QTest::newRow("integer at ratio 2, room for 2") << "integer" << QSize(960, 600) << 2.0 << 1.0;
    // 2560x1920 device pixels hold 3.2 stages each way, so 3 device pixels per stage pixel, or 1.5
    // logical. A fractional factor is right here because the device pixels remain whole.
    QTest::newRow("integer at ratio 2, room for 3") << "integer" << QSize(1280, 960) << 2.0 << 1.5;
    QTest::newRow("integer at ratio 2, room for 4") << "integer" << QSize(1600, 1200) << 2.0 << 2.0;
}

void TestCommandLine::scaleFactor()
{
    QFETCH(QString, mode);
    QFETCH(QSize, screen);
    QFETCH(double, devicePixelRatio);
    QFETCH(double, factor);
    const auto scale = scaleModeFromName(mode);
    // The name lookup gives an empty result for an unknown mode, so it is checked before being
    // dereferenced below.
    QVERIFY(scale);
    // QCOMPARE compares doubles with a small relative tolerance, so quotients such as 1080/600
    // need not match 1.8 bit for bit.
    QCOMPARE(stageScaleFactor(*scale, screen, devicePixelRatio), factor);
}

void TestCommandLine::smallScreensShrinkTheStage()
{
    // The expected value is the smaller of width/800 and height/600, capped at 1: 1024x576 gives
    // 1.28 and 0.96, hence 0.96. A default QSize is invalid, with -1 for both sides, and must
    // leave the stage at full size instead of giving a negative factor.
    const std::pair<QSize, double> screens[] = {
        {QSize(1024, 576), 0.96}, {QSize(800, 480), 0.8},   {QSize(640, 480), 0.8}, {QSize(600, 600), 0.75},
        {QSize(800, 600), 1.0},   {QSize(3840, 2160), 1.0}, {QSize(), 1.0}};
    for (const auto &[screen, shrink] : screens)
        QVERIFY2(
            qFuzzyCompare(stageShrinkFactor(screen), shrink),
            qPrintable(
                QStringLiteral("%1x%2: %3").arg(screen.width()).arg(screen.height()).arg(stageShrinkFactor(screen))));
}

void TestCommandLine::rememberedDiscReadsBackAsWritten_data()
{
    QTest::addColumn<QString>("disc");
    QTest::addColumn<QByteArray>("before"); // the file as the user left it
    QTest::addColumn<QByteArray>("after");  // %1: the quoted disc
    QTest::newRow("no file yet") << "/home/ann/course.iso" << QByteArray() << QByteArray("[disc]\nlast=%1\n");
    // In an INI file read by QSettings, an unquoted comma would split the value into a list and an
    // unquoted semicolon would start a comment, so the path must be quoted. The user's own line
    // stays byte for byte, and a blank line separates it from the new section.
    QTest::newRow("a comma, a semicolon, quotes, a backslash, non-ASCII")
        << QString::fromUtf8("/home/ann/Kurs, Teil 1; \"neu\" \\ Zeichnen\u00e9.iso")
        << QByteArray("[display]\nscale=fit ; mine\n") << QByteArray("[display]\nscale=fit ; mine\n\n[disc]\nlast=%1\n");
    // The old entry is recognised despite its indentation and the spaces around '=', and is
    // replaced in place instead of being added again at the end. The last line has no newline
    // before and gets none after.
    QTest::newRow("replacing the one before, the rest left alone")
        << "/media/new" << QByteArray("# notes\n[disc]\nscrambleKey=0x1D2C\n  last = /old\n[security]\nconfinement=true")
        << QByteArray("# notes\n[disc]\nscrambleKey=0x1D2C\nlast=%1\n[security]\nconfinement=true");
}

void TestCommandLine::rememberedDiscReadsBackAsWritten()
{
    QFETCH(QString, disc);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tuxelan/tuxelan.conf"));
    // With nothing to start from, neither the file nor its directory is made, so rememberDisc has
    // to create both.
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tuxelan"))));
        // The file lives only in this block; leaving it closes and flushes the file before
        // rememberDisc reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QString error;
    QVERIFY2(Settings::rememberDisc(path, disc, &error), qPrintable(error));
    // Reads the file back through the same QSettings route as the settings test, so the quoting is
    // checked against the real reader and not only against the expected bytes.
    const QSettings settings(path, QSettings::IniFormat);
    QStringList problems;
    QCOMPARE(Settings::read(settings, &problems).lastDisc, std::optional<QString>(disc));
    QVERIFY(problems.isEmpty());
    // The value alone would not show whether other lines were touched, so the whole text is
    // compared as well.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString quoted = disc;
    // Backslashes are doubled first. In the other order, the backslash just added before each
    // quote would itself be doubled, and \" would become \\".
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    QCOMPARE(QString::fromUtf8(file.readAll()), QString::fromUtf8(after).arg(QLatin1Char('"') + quoted + QLatin1Char('"')));
}

// Runs the slots under a QCoreApplication, so no display is needed; the screen sizes are plain
// numbers passed in.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
