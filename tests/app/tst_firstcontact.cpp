// The real program as a user first meets it on a desktop (a virtual X display with
// openbox): started with a disc, without one, with the wrong one; the disc chosen in
// the file chooser (Qt's own dialog here) and remembered for the next start.

#include "support/programhome.h"
#include "support/testdisplay.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built program as a separate process and judges it from outside: by window titles,
// sizes, exit codes, output and the settings file it leaves. Most tests follow one path: a
// temporary home is made, environment() points the process at it and at a virtual display,
// findWindow() waits for the window, send() presses keys, and the process is ended and its traces
// compared. The data rows write paths as placeholder words, which expand() fills in once the row's
// home exists. Tests that need a window share one display, except the large-screen one, so each
// must end its program before the next searches by title.
class TestFirstContact : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void discSituations_data();
    void discSituations();
    void theChooserFindsTheCourse_data();
    void theChooserFindsTheCourse();
    void noDisplay_data();
    void noDisplay();
    void aCutOffImageIsNoticedBeforeTheSplash();
    void aWindowedFitLiesCentredInTheWorkArea();
    void messagesNameWhatWasGiven_data();
    void messagesNameWhatWasGiven();
    void aSecondStartNamesTheDiscItDidNotOpen_data();
    void aSecondStartNamesTheDiscItDidNotOpen();

private:
    // The program's environment on `display` (this test's own by default), in `home`.
    QProcessEnvironment environment(const QString &home, const tuxelan::testing::TestDisplay *display = nullptr) const;
    QString run(const QString &tool, const QStringList &arguments) const { return m_display.run(tool, arguments); }
    // The id of the visible window titled `title`, waiting for it; empty when none came.
    QString findWindow(const QString &title = QStringLiteral("Tuxelan")) const;
    // Presses `keys` (xdotool key) or types `text` (xdotool type) into `window` once it
    // has the input focus.
    bool send(const QString &window, const QString &verb, const QString &what) const;
    static QString expand(QString text, const QString &home);
    static void writeSettings(const QString &home, const QByteArray &settings);
    static QByteArray readSettings(const QString &home);

    // Started once in initTestCase() and used by the tests that follow; findWindow(), send() and
    // run() all act on this display, so a test with a display of its own cannot use them.
    tuxelan::testing::TestDisplay m_display;
};

void TestFirstContact::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so a machine without the tools
    // reports a reason instead of a row of failures.
    if (const QString missing = tuxelan::testing::TestDisplay::missingTools({"Xvfb", "openbox", "wmctrl", "xdotool"});
        !missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/setup installs it)").arg(missing)));
    // With TUXELAN_SAMPLE_DISC unset the path shrinks to /.complete, which normally does not
    // exist, so an unset variable leads to the skip as well.
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    QVERIFY2(m_display.start(), "Xvfb did not start");
    // The window manager must follow the server. The tests rely on it for activating windows and
    // giving them the input focus.
    QVERIFY2(m_display.startWindowManager(), "openbox did not come up");
}

QProcessEnvironment TestFirstContact::environment(const QString &home,
                                                  const tuxelan::testing::TestDisplay *display) const
{
    // Without a `display` argument the shared one supplies the variables; what is removed or added
    // below changes only this copy.
    QProcessEnvironment environment = (display ? display : &m_display)->environment();
    // A platform theme can replace Qt's own file dialog with the desktop's, whose titles and keys
    // differ from those the chooser test uses. Logging rules could add lines to stderr, which some
    // rows require to be empty.
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    // An empty `home` gives the display's environment alone, with no HOME of the test's own.
    if (home.isEmpty())
        return environment;
    // Keeps the user's real settings out of the test: readSettings() looks below `home`/config,
    // and the second-start test expects drive c below `home`/data.
    environment.insert(QStringLiteral("HOME"), home);
    return tuxelan::testing::programHome(home, environment);
}

QString TestFirstContact::findWindow(const QString &title) const
{
    // The title is anchored at both ends, so a longer title that merely contains it does not
    // match. It goes into the pattern unescaped and must therefore hold no special characters.
    // Messages, splash and course share the title Tuxelan, so a hit does not tell which of them is
    // up.
    return m_display.waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'), true, 10000);
}

bool TestFirstContact::send(const QString &window, const QString &verb, const QString &what) const
{
    // Keystrokes go to whatever has the focus; sent too early they would land in another window or
    // be lost.
    if (!m_display.waitForFocus(window))
        return false;
    // Any verb other than "type" is taken as a key press.
    return verb == QLatin1String("type") ? m_display.type(what) : m_display.keys(what, 20);
}

// SAMPLE, IMAGE and HOME in a row's text stand for the sample disc, its image and the
// row's home directory.
QString TestFirstContact::expand(QString text, const QString &home)
{
    // The replacements run one after the other over the whole text, including paths already
    // inserted, so the sample paths must not themselves contain IMAGE or HOME. With
    // TUXELAN_SAMPLE_DISC=/d, "SAMPLE/temp" becomes "/d/temp". The match is case-sensitive.
    return text.replace(QLatin1String("SAMPLE"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC"))
        .replace(QLatin1String("IMAGE"), qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"))
        .replace(QLatin1String("HOME"), home);
}

void TestFirstContact::writeSettings(const QString &home, const QByteArray &settings)
{
    // Empty settings leave no file at all, which is the state of a first start, not the same as an
    // empty file.
    if (settings.isEmpty())
        return;
    // A failing QVERIFY returns only from this helper: the failure is recorded, but the calling
    // test goes on.
    QVERIFY(tuxelan::testing::writeSettings(home, expand(QString::fromUtf8(settings), home).toUtf8()));
}

QByteArray TestFirstContact::readSettings(const QString &home)
{
    // A missing file reads as empty, so a row that expects empty settings afterwards passes when
    // the program wrote none.
    QFile file(home + QStringLiteral("/config/tuxelan/tuxelan.conf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestFirstContact::discSituations_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");      // before the start
    QTest::addColumn<int>("status");               // -1: the course starts and runs
    QTest::addColumn<QString>("said");             // on stderr, as a pattern
    QTest::addColumn<QByteArray>("settingsAfter"); // the file after the start
    // A comment and a section of the user's own, which must survive byte for byte when the program
    // adds its section after them.
    const QByteArray notes("# my notes\n[display]\nwindowed=true\n");
    QTest::newRow("given: remembered below the user's own lines")
        << QStringList{"--disc", "SAMPLE"} << notes << -1 << "" << notes + "\n[disc]\nlast=\"SAMPLE\"\n";
    // Only the line `last` changes, and in its place: the comment above it and the key below it
    // stay as they were.
    QTest::newRow("given as an image, replacing the disc remembered before")
        << QStringList{"IMAGE"} << QByteArray("[disc]\n; old\nlast=/old/disc\nscrambleKey=0x1D2C\n") << -1 << ""
        << QByteArray("[disc]\n; old\nlast=\"IMAGE\"\nscrambleKey=0x1D2C\n");
    // The path stays without quotes, although the program writes them itself in the rows above:
    // the file is left alone when the disc is already the remembered one.
    QTest::newRow("none found: the remembered disc, without asking")
        << QStringList{} << QByteArray("[disc]\nlast=SAMPLE\n") << -1 << "" << QByteArray("[disc]\nlast=SAMPLE\n");
    // The expected text is a regular expression, hence the escaped parentheses and dot.
    QTest::newRow("none found, nothing remembered: the message, OK ends")
        << QStringList{} << QByteArray() << 1 << "no drive holds the disc \\(temp/map/song\\.jpg\\)" << QByteArray();
    // A remembered path that no longer exists stays in the file; the failed start does not erase
    // it.
    QTest::newRow("none found, the remembered disc is gone")
        << QStringList{} << QByteArray("[disc]\nlast=HOME/gone\n") << 1 << "no drive holds the disc"
        << QByteArray("[disc]\nlast=HOME/gone\n");
    QTest::newRow("given a folder that is not the course")
        << QStringList{"HOME"} << QByteArray() << 1
        << "^tuxelan: HOME does not hold the course: there is no temp/map/song\\.jpg on it\\.$" << QByteArray();
    // The message works out the right folder from the wrong one: for SAMPLE/temp it names SAMPLE.
    QTest::newRow("given the folder temp: one level too deep")
        << QStringList{"--disc", "SAMPLE/temp"} << QByteArray() << 1
        << "^tuxelan: SAMPLE/temp does not hold the course: there is no temp/map/song\\.jpg on it\\. SAMPLE/temp lies"
           " inside the disc; give the folder that holds temp: SAMPLE\\.$"
        << QByteArray();
}

void TestFirstContact::discSituations()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QByteArray, settingsAfter);
    QTemporaryDir home;
    writeSettings(home.path(), settings);
    // Declared after `home`, so it is destroyed first: when a check fails and returns early,
    // QProcess kills the program before its home directory is removed.
    QProcess program;
    program.setProcessEnvironment(environment(home.path()));
    QStringList expanded;
    for (const QString &argument : std::as_const(arguments))
        expanded << expand(argument, home.path());
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), expanded);
    QVERIFY(program.waitForStarted(5000));
    // Both outcomes show a window with this title, the course or the message; the branches below
    // tell them apart by what the process does next.
    const QString window = findWindow();
    QVERIFY2(!window.isEmpty(), "no window appeared");
    if (status < 0) {
        // A wait that times out is the success here: the program is still running after two
        // seconds. An early end fails the row.
        QVERIFY2(!program.waitForFinished(2000), program.readAllStandardError().constData());
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        // terminate() sends SIGTERM, and the program is expected to answer it with an orderly end,
        // not to die from the signal.
        QCOMPARE(program.exitCode(), 0);
    } else {
        // The message is up and waits for its OK.
        QVERIFY(!program.waitForFinished(500));
        // Activates the window and waits until that has happened, so that send() finds it focused;
        // a null result counts as a failed command.
        QVERIFY(!run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}).isNull());
        QVERIFY(send(window, QStringLiteral("key"), QStringLiteral("Return")));
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitCode(), status);
    }
    // Read after the process has ended, so nothing can be added to it later.
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // The multiline option lets ^ and $ in a row's pattern match at each line of the output. A row
    // without a pattern demands that stderr stayed silent.
    if (!said.isEmpty())
        QVERIFY2(errors.contains(QRegularExpression(expand(said, home.path()), QRegularExpression::MultilineOption)),
                 qPrintable(errors));
    else
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // Compares the whole file, so any extra or reordered line fails too.
    QCOMPARE(readSettings(home.path()), expand(QString::fromUtf8(settingsAfter), home.path()).toUtf8());
}

void TestFirstContact::theChooserFindsTheCourse_data()
{
    QTest::addColumn<QString>("button");      // the message's button, by its key
    QTest::addColumn<QStringList>("choices"); // typed into the chooser, one after the other
    QTest::addColumn<QString>("remembered");
    QTest::newRow("a folder") << "alt+f" << QStringList{"SAMPLE"} << "SAMPLE";
    // The chooser accepts the folder one level too deep, which the command line refuses, and
    // remembers its parent.
    QTest::newRow("the folder temp itself") << "alt+f" << QStringList{"SAMPLE/temp"} << "SAMPLE";
    QTest::newRow("a folder without the course, then the right one")
        << "alt+f" << QStringList{"HOME", "SAMPLE"} << "SAMPLE";
    QTest::newRow("an image") << "alt+i" << QStringList{"IMAGE"} << "IMAGE";
}

void TestFirstContact::theChooserFindsTheCourse()
{
    QFETCH(QString, button);
    QFETCH(QStringList, choices);
    QFETCH(QString, remembered);
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(environment(home.path()));
    // No argument and no settings file, so the program has nothing to open and must ask.
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), QStringList());
    QVERIFY(program.waitForStarted(5000));
    const QString message = findWindow();
    QVERIFY2(!message.isEmpty(), "the message did not appear");
    QVERIFY(send(message, QStringLiteral("key"), button));
    // For the choices HOME, SAMPLE: at i = 0 HOME is typed, 1 < 2 holds, and a message must come
    // and be dismissed; at i = 1 the chooser must be back, SAMPLE is typed, 2 < 2 fails, and no
    // message is expected.
    for (int i = 0; i < choices.size(); ++i) {
        // The button decides which chooser opens, and its title proves that it was the right one.
        const QString chooser = findWindow(button == QLatin1String("alt+i") ? QStringLiteral("Open disc image")
                                                                            : QStringLiteral("Open disc folder"));
        QVERIFY2(!chooser.isEmpty(), "the chooser did not appear");
        QVERIFY(send(chooser, QStringLiteral("type"), expand(choices.at(i), home.path())));
        QVERIFY(send(chooser, QStringLiteral("key"), QStringLiteral("Return")));
        if (i + 1 < choices.size()) {
            // Not the course: a message says so, and the chooser comes again.
            const QString notTheCourse = findWindow();
            QVERIFY2(!notTheCourse.isEmpty(), "no message about the choice");
            QVERIFY(send(notTheCourse, QStringLiteral("key"), QStringLiteral("Return")));
        }
    }
    // The course starts in the same process, and the choice is kept for the next start.
    QTRY_COMPARE_WITH_TIMEOUT(readSettings(home.path()),
                              QByteArray("[disc]\nlast=\"" + expand(remembered, home.path()).toUtf8() + "\"\n"), 10000);
    QVERIFY2(!program.waitForFinished(1500), program.readAllStandardError().constData());
    // waitForFinished() also returns false for a process whose end was already noticed, for
    // instance during the retries above, so the state is checked as well.
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
}

void TestFirstContact::noDisplay_data()
{
    QTest::addColumn<QString>("display"); // DISPLAY, unset when empty
    QTest::addColumn<QString>("said");
    QTest::newRow("neither DISPLAY nor WAYLAND_DISPLAY")
        << "" << "tuxelan: cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // Relies on no X server running as :97 on the test machine.
    QTest::newRow("a display that is not there") << ":97" << "tuxelan: cannot open a window (could not connect to display :97)";
}

void TestFirstContact::noDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, said);
    QTemporaryDir home;
    QProcessEnvironment env = environment(home.path());
    // Removed for both rows, or a Wayland session around the test could give the program a display
    // after all.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without DISPLAY the platform choice goes too, leaving it to the program; the other row keeps
    // what environment() set and only points it at an absent server.
    if (display.isEmpty()) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForFinished(10000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    // Both rows share this ending. The comparison is exact, so no further line, such as one of
    // Qt's own, may appear on stderr.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             said + QStringLiteral("; start it in a desktop session, or use --check to check a disc without one\n"));
}

void TestFirstContact::aCutOffImageIsNoticedBeforeTheSplash()
{
    // The sample image without its last 40 %, as an interrupted download leaves it.
    QTemporaryDir home;
    const QString cut = home.filePath(QStringLiteral("cut.iso"));
    {
        // The inner block closes both files before the program starts; until then part of the copy
        // could still sit in the write buffer.
        QFile image(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"));
        QVERIFY(image.open(QIODevice::ReadOnly));
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Multiplies before dividing to keep precision, then rounds down to whole 2048-byte
        // sectors, the usual sector size of ISO 9660. For 1000000 bytes: 600000, then 292 sectors,
        // so 598016 bytes are kept.
        out.write(image.read(image.size() * 6 / 10 / 2048 * 2048));
    }
    QProcess program;
    program.setProcessEnvironment(environment(home.path()));
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), {cut});
    QVERIFY(program.waitForStarted(5000));
    const QString notice = findWindow();
    QVERIFY2(!notice.isEmpty(), "no window appeared");
    // The notice comes first, alone: no full-screen window behind it yet.
    const auto geometry = [this](const QString &window) {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    };
    // Notice and splash carry the same title, so the size is what separates them. The later check
    // looks the window up again on each try, because the notice may still be found at first.
    QVERIFY2(!geometry(notice).contains(QLatin1String("1024x768")), qPrintable(geometry(notice)));
    QVERIFY(!run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), notice}).isNull());
    QVERIFY(send(notice, QStringLiteral("key"), QStringLiteral("Return")));
    // Then the splash, on the full screen.
    QTRY_VERIFY_WITH_TIMEOUT(geometry(findWindow()).contains(QLatin1String("1024x768")), 5000);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // The path is escaped because it contains a dot, and it fills both places marked %1. The count
    // must start with a digit from 1 to 9, so "0 files" would not match.
    const QRegularExpression said(QStringLiteral("^tuxelan: The disc image %1 ends early: [1-9]\\d* of the course's files"
                                                 " cannot be read from it\\. The course starts with what it holds;"
                                                 " tuxelan --check %1 lists them\\.$")
                                      .arg(QRegularExpression::escape(cut)),
                                  QRegularExpression::MultilineOption);
    QVERIFY2(errors.contains(said), qPrintable(errors));
    // Told once only, not again when the course goes on to use the image.
    QCOMPARE(errors.count(QLatin1String("ends early")), 1);
}

void TestFirstContact::aWindowedFitLiesCentredInTheWorkArea()
{
    // A large screen of its own, with openbox framing the window.
    tuxelan::testing::TestDisplay display(QSize(2560, 1440));
    QVERIFY2(display.start(), "Xvfb did not start");
    QVERIFY2(display.startWindowManager(), "openbox did not come up");
    QTemporaryDir home;
    // Passes the local display; by default the program would open on the shared one.
    const QProcessEnvironment env = environment(home.path(), &display);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("TUXELAN_BINARY"),
                  {QStringLiteral("--windowed"), QStringLiteral("--scale"), QStringLiteral("fit"), QStringLiteral("--disc"),
                   qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(program.waitForStarted(5000));
    // The frame: the client's place on the screen and the window manager's extents.
    QRect frame;
    const QRect screen(0, 0, 2560, 1440);
    // Matches the window's line in the xwininfo tree: size, then the offset within its parent,
    // which is skipped, then the absolute position. Groups 1 and 2 are width and height, 3 and 4
    // are x and y on the screen.
    const QRegularExpression placed(QStringLiteral(R"("Tuxelan": \("tuxelan" "tuxelan"\)\s+(\d+)x(\d+)\+\S+\s+\+(\d+)\+(\d+))"));
    // The property lists the extents in the order left, right, top, bottom.
    const QRegularExpression extents(QStringLiteral(R"(_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+))"));
    // The result is dropped on purpose: `frame` keeps the last measured place, and the checks at
    // the end report it. If nothing was ever measured it stays empty and fails there.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const auto client = placed.match(
                display.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
            // value(0) yields an empty id while no window exists yet, where indexing an empty list
            // would be invalid.
            const QString id = display.windows(QStringLiteral("^Tuxelan$"), true).value(0);
            const auto frameExtents = extents.match(display.run(
                QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
            if (!client.hasMatch() || !frameExtents.hasMatch())
                return false;
            const QRect inside(client.captured(3).toInt(), client.captured(4).toInt(), client.captured(1).toInt(),
                               client.captured(2).toInt());
            // Grows the client area by the frame. A client of 1664x1248 at 448,106 with extents 1,
            // 1, 20, 5 gives a frame of 1666x1273 at 447,86. Its centre is 1279,722 and the
            // screen's is 1279,719, a distance of 3, which is within the 4 allowed.
            frame = inside.adjusted(-frameExtents.captured(1).toInt(), -frameExtents.captured(3).toInt(),
                                    frameExtents.captured(2).toInt(), frameExtents.captured(4).toInt());
            // The window manager places the frame after it sized it: the place it settles on.
            return inside.width() > 1600 && (frame.center() - screen.center()).manhattanLength() <= 4;
        },
        10000));
    // A window of fixed size: the window manager offers no maximising and refuses it.
    const QString id = display.windows(QStringLiteral("^Tuxelan$"), true).value(0);
    const QString actions = display.run(QStringLiteral("xprop"),
                                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    // Asking for the close action too proves that the property was really read; empty output would
    // also lack MAXIMIZE.
    QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")) && !actions.contains(QLatin1String("MAXIMIZE")),
             qPrintable(actions));
    const QString before = display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
    QVERIFY(!display
                 .run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                                                 QStringLiteral("add,maximized_vert,maximized_horz")})
                 .isNull());
    // The request is only a message to the window manager. Without the pause the sizes could be
    // compared before it had acted, and the check would pass for nothing.
    QTest::qWait(300);
    QCOMPARE(display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}), before);
    program.terminate();
    program.waitForFinished(5000);
    // Scaled beyond 2x, frame and title bar on the screen, centred.
    QVERIFY2(frame.width() > 1600 && screen.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                                         .arg(frame.x()).arg(frame.y())
                                                                         .arg(frame.width()).arg(frame.height())));
    // The same limit as in the wait above, so a wait that ran out fails here with the last centre
    // in the message.
    QVERIFY2((frame.center() - screen.center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("frame centred at %1,%2").arg(frame.center().x()).arg(frame.center().y())));
}

void TestFirstContact::messagesNameWhatWasGiven_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // the last line of stdout and stderr together
    // These texts are compared literally, not as patterns, so dots and parentheses stand
    // unescaped.
    QTest::newRow("--check on a folder without the course")
        << QStringList{"--check", "--disc", "HOME"} << 1
        << "no drive holds the disc: none of the drives above has temp/map/song.jpg (the disc's marker); name the"
           " folder that holds temp, or a disc image, with --disc PATH";
    QTest::newRow("--check on the folder temp")
        << QStringList{"--check", "--disc", "SAMPLE/temp"} << 1
        << "no drive holds the disc: none of the drives above has temp/map/song.jpg (the disc's marker); SAMPLE/temp"
           " lies inside the disc; give the folder that holds temp: SAMPLE";
    // Without --check an unusable path ends with status 2, where the --check rows above end with
    // 1.
    QTest::newRow("a file on the disc, as a bare path")
        << QStringList{"SAMPLE/temp/map/song.jpg"} << 2
        << "tuxelan: SAMPLE/temp/map/song.jpg: not a directory, and not a disc image that can be read"
           " (SAMPLE/temp/map/song.jpg: not an ISO 9660 disc image); SAMPLE/temp/map/song.jpg lies inside the disc;"
           " give the folder that holds temp: SAMPLE";
}

void TestFirstContact::messagesNameWhatWasGiven()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir home;
    QStringList expanded;
    for (const QString &argument : std::as_const(arguments))
        expanded << expand(argument, home.path());
    QProcess program;
    program.setProcessEnvironment(environment(home.path()));
    program.start(qEnvironmentVariable("TUXELAN_BINARY"), expanded);
    // No key is sent here: the program has to end by itself, and one that waited for an answer in
    // a window would run into the time limit.
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), status);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    // Splitting into lines makes the comparison cover a whole line, wherever it stands among the
    // others.
    QVERIFY2(out.split(QLatin1Char('\n')).contains(expand(said, home.path())), qPrintable(out));
}

void TestFirstContact::aSecondStartNamesTheDiscItDidNotOpen_data()
{
    QTest::addColumn<QString>("second"); // the disc of the second start
    QTest::addColumn<QString>("said");   // its line on stdout
    QTest::newRow("the same disc")
        << "SAMPLE" << "tuxelan: already running on drive c: HOME/data/tuxelan/drive_c; its window was brought to the front\n";
    QTest::newRow("another disc")
        << "IMAGE"
        << "tuxelan: IMAGE was not opened: the course already runs on another disc (SAMPLE) with drive c:"
           " HOME/data/tuxelan/drive_c; its window was brought to the front\n";
}

void TestFirstContact::aSecondStartNamesTheDiscItDidNotOpen()
{
    QFETCH(QString, second);
    QFETCH(QString, said);
    QTemporaryDir home;
    // The program reports drive c by its resolved path, which differs from home.path() when the
    // temporary directory is reached through a symbolic link.
    const QString canonicalHome = QFileInfo(home.path()).canonicalFilePath();
    QProcess first;
    first.setProcessEnvironment(environment(home.path()));
    // The home is left empty because neither this text nor the rows' `second` contains HOME.
    first.start(qEnvironmentVariable("TUXELAN_BINARY"), {QStringLiteral("--disc"), expand(QStringLiteral("SAMPLE"), QString())});
    QVERIFY(first.waitForStarted(5000));
    // The first start must have its window up before the second one begins, since that is the
    // window to be brought to the front.
    QVERIFY2(!findWindow().isEmpty(), "no window appeared");
    QProcess later;
    // The same home as the first start, and so the same drive c, which the expected line names.
    later.setProcessEnvironment(environment(home.path()));
    later.start(qEnvironmentVariable("TUXELAN_BINARY"), {expand(second, QString())});
    QVERIFY(later.waitForFinished(10000));
    // Handing over to the running course counts as success, even when the disc asked for was not
    // opened.
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(later.readAllStandardOutput()), expand(said, canonicalHome));
    first.terminate();
    QVERIFY(first.waitForFinished(5000));
}

// The test itself runs without a GUI application object, so it needs no display before it has
// started its own.
QTEST_GUILESS_MAIN(TestFirstContact)
#include "tst_firstcontact.moc"
