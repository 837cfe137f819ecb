/*
 * Starts the course, runs it and ends it. run() looks for the disc, lets the user choose one if no
 * drive holds it, reports an image that is cut off, settles the scramble key, then puts up the
 * splash screen and enters the event loop. The loop ends with status 0 when the window has emptied
 * or when leave() is called. Read errors arrive through a shared handler that the constructor sets
 * and the destructor clears, so it must not outlive the window it reports to.
 */
#include "shell/program.h"

#include "disc/readqueue.h"

#include "catalog/coursefiles.h"
#include "confinement/confinement.h"
#include "core/disclocator.h"
#include "course/coursedata.h"
#include "desktop/idleinhibitor.h"
#include "disc/imageroot.h"
#include "disc/readerrors.h"
#include "media/mediaplayer.h"
#include "media/mmcontrol.h"
#include "sandbox/decoderprocess.h"
#include "shell/splashscreen.h"
#include "widgets/appwindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <cstdio>

Q_LOGGING_CATEGORY(lcProgram, "tuxelan.program", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConfinement, "tuxelan.confinement", QtWarningMsg)

namespace tuxelan {

namespace {

Twips screenTwips()
{
    // With no primary screen a default Twips stands in, so the course can still be built.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return Twips(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
    return Twips();
}

void printError(const QString &text)
{
    std::fprintf(stderr, "tuxelan: %s\n", qPrintable(text));
}

// How many of the files the course names lie past the end of a cut-off image:
// there, but not to be read (a file that is not there at all is not counted).
int unreadableCourseFiles(DiscRoot &disc)
{
    int count = 0;
    for (const catalog::CourseFile &file : catalog::courseFiles()) {
        // mid(2) drops the colon and the first backslash: the tail ":\temp\map\jj.jpg" gives the
        // components temp, map and jj.jpg.
        const QStringList components = file.tail.mid(2).split(QLatin1Char('\\'));
        const Presence presence = disc.probe(components);
        // A file that probes as present counts too when it cannot be opened; the open is tried
        // only for those.
        if (presence == Presence::Unreadable || (presence == Presence::Present && !disc.openRead(components)))
            ++count;
    }
    return count;
}

} // namespace

// Members are built in the order of their declaration, and m_options has to come first: the idle
// inhibition is moved out of it and the key is read from it. Without a configured key the default
// one stands in until settleScrambleKey() arranges for the disc's own.
Program::Program(DriveMap drives, std::unique_ptr<MediaBackend> media, Options options)
    : m_options(std::move(options)),
      m_idle(std::make_unique<IdleInhibitor>(std::move(m_options.idleInhibition))),
      m_course(std::move(drives), std::move(media), m_options.scrambleKey.value_or(kDefaultScrambleKey),
               screenTwips())
{
    AppWindow &window = m_course.window();
    QObject::connect(&window, &AppWindow::deviceMade, m_idle.get(), &IdleInhibitor::watch);
    QObject::connect(&window, &AppWindow::leaveRequested, &window, [this] { leave(); });
    // The first time the disc cannot be read, the user is told, over whatever screen
    // is up and without stopping it; the screen goes on with what it could read.
    ReadErrors::setHandler([target = QPointer<AppWindow>(&window)](const QString &disc, const QString &file) {
        // Queued on the application object, so the box is made on the main thread after the failed
        // read has returned, whichever thread reported it. The window may be gone by then, which
        // is why the pointer is tested inside.
        QMetaObject::invokeMethod(
            qApp,
            [target, disc, file] {
                if (!target)
                    return;
                auto *box = new QMessageBox(
                    QMessageBox::Warning, QStringLiteral("Tuxelan"),
                    QStringLiteral("The disc could not be read at %1 (an input/output error: the disc may be scratched "
                                   "or dirty, or the drive failing). What cannot be read stays empty; "
                                   "tuxelan --check --disc %2 lists every file that cannot be read.")
                        .arg(file, disc),
                    QMessageBox::Ok, target);
                box->setObjectName(QStringLiteral("readErrorNotice"));
                // open() returns at once and nothing here keeps the box, so it has to delete
                // itself when closed.
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            },
            Qt::QueuedConnection);
    });
}

Program::~Program()
{
    ReadErrors::setHandler({});
}

void Program::leave()
{
    // A second request while the first is still closing screens finds the flag set and does
    // nothing.
    if (m_leaving)
        return;
    m_leaving = true;
    qCInfo(lcProgram, "leaving: closing the devices and deleting the working files");
    // No read is waited for from here on, not even one the drive never answers.
    ReadQueue::abandonAll();
    // The screens and their devices go before the working files they may be using are deleted.
    // Emptying the window can queue an exit of its own, which carries the same status 0 as the one
    // below.
    m_course.window().closeAll();
    const FileServices &files = m_course.files();
    for (const QString &file : CourseData::workingFiles())
        if (files.exists(file) == Presence::Present)
            files.remove(file);
    QCoreApplication::exit(0);
}

// Call this once the disc has been found, as the key candidates are drawn from the state that the
// search filled in. A configured key was already handed over in the constructor, so nothing is
// inferred then.
void Program::settleScrambleKey()
{
    if (m_options.scrambleKey)
        return;
    // Inferred when a screen first needs it, or once the first frame is out.
    Descrambler &descrambler = m_course.descrambler();
    descrambler.inferKeyWhenNeeded(CourseData::keyCandidates(m_course.state()), [](ScrambleKey key) {
        qCInfo(lcProgram, "the disc is scrambled with the key 0x%04X", unsigned(key));
    });
    AppWindow &window = m_course.window();
    // The key is asked for only to set the inference off; its value is dropped here.
    QObject::connect(&window, &AppWindow::firstFramePainted, &window, [&descrambler] { descrambler.key(); });
}

void Program::confine()
{
    const AppState &state = m_course.state();
    // DiscDrive is empty until the disc is found. A call before that does not use up the one
    // attempt, so a later call can still confine the process.
    if (!m_options.confine || m_confinementTried || state.DiscDrive.isEmpty())
        return;
    m_confinementTried = true;
    const DriveMap &drives = m_course.drives();
    const DiscRoot *disc = drives.root(state.DiscDrive.at(0));
    const DiscRoot *driveC = drives.root(QLatin1Char('c'));
    const QStringList driveCPaths = driveC ? driveC->hostPaths() : QStringList();
    // Without a drive c: the path list is empty, and value(0) then gives an empty string where
    // at(0) would read past the end.
    Confinement::Rules rules = Confinement::programRules(
        disc ? disc->hostPaths() : QStringList(), driveCPaths.value(0), m_options.settingsFile);
    rules.executable = DecoderProcess::executables();
    const Confinement::Outcome outcome = Confinement::apply(rules);
    // A failure is logged and the program runs on; the flag set above keeps it from being tried
    // again.
    if (outcome.kind == Confinement::Outcome::Kind::Failed)
        qCWarning(lcConfinement, "%s", qPrintable(Confinement::describe(outcome)));
    else
        qCDebug(lcConfinement, "%s", qPrintable(Confinement::describe(outcome)));
    for (const QString &skipped : outcome.skipped)
        qCDebug(lcConfinement, "left out of the confinement: %s", qPrintable(skipped));
}

// Returns 1 if no disc is settled on, before the course's window is shown; after that the status
// is the event loop's.
int Program::run()
{
    LocateResult located = LocateDisc(m_course.files(), m_course.state());
    // Holds the given disc only if the search ended on its letter. If e: was given but the disc
    // turned up on d:, this stays empty, rememberDisc is not called and discFound gets the drive's
    // description instead.
    QString started = located.outcome == LocateResult::Found && located.letter == m_options.givenLetter
        ? m_options.givenDisc
        : QString();
    switch (located.outcome) {
    case LocateResult::Found:
        break;
    case LocateResult::DriveError:
        printError(QStringLiteral("drive %1: (%2) could not be read; the disc search stopped there.")
                       .arg(located.letter, m_course.drives().root(located.letter)->describe()));
        return 1;
    case LocateResult::NotFound: {
        printError(QStringLiteral("no drive holds the disc (temp/map/song.jpg). The drives were:"));
        for (const QString &description : std::as_const(m_options.driveDescriptions))
            std::fprintf(stderr, "  %s\n", qPrintable(description));
        printError(QStringLiteral("name the disc's directory with --disc PATH (the directory that holds temp)."));
        const QString message = QStringLiteral("Path not found! Please insert cd!");
        if (!m_options.chooseDisc) {
            context().informationBox(message);
            return 1;
        }
        std::optional<DiscChoice::Opened> chosen = m_options.chooseDisc(message);
        // The chosen disc gets the first free letter from d on: with d: taken and e: free it
        // becomes e:. No free letter ends the program just as a closed message does.
        const QChar letter = m_course.drives().firstFree(QLatin1Char('d'));
        if (!chosen || letter.isNull())
            return 1;
        m_course.drives().map(letter, chosen->root);
        // The search is run again with the new drive mapped, so that the state and the letter used
        // below are set the same way as for a disc found at once.
        located = LocateDisc(m_course.files(), m_course.state());
        if (located.outcome != LocateResult::Found)
            return 1;
        qCInfo(lcProgram, "the course starts on the chosen disc %s (%c:)", qPrintable(chosen->path), char(letter.unicode()));
        started = chosen->path;
        break;
    }
    }
    if (!started.isEmpty() && m_options.rememberDisc)
        m_options.rememberDisc(started);
    DiscRoot *disc = m_course.drives().root(located.letter);
    if (m_options.discFound)
        m_options.discFound(started.isEmpty() ? disc->describe() : started);
    // An image that ends early: the user hears of it once, before the splash.
    if (auto *image = dynamic_cast<ImageRoot *>(disc); image && image->isCutOff()) {
        const QString notice =
            QStringLiteral("The disc image %1 ends early: %2 of the course's files cannot be read from it. The course "
                           "starts with what it holds; tuxelan --check %1 lists them.")
                .arg(image->describe())
                .arg(unreadableCourseFiles(*image));
        printError(notice);
        context().informationBox(notice);
    }
    settleScrambleKey();

    AppWindow &window = m_course.window();
    // Queued, so that the loop is told to end only after the unload that emptied the window has
    // returned. It is connected before the first screen is pushed, so no emptying is missed.
    QObject::connect(&window, &AppWindow::emptied, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    window.showCovering(m_options.windowed);
    window.push(std::make_unique<SplashScreen>(context()), {});
    return QCoreApplication::exec();
}

} // namespace tuxelan
