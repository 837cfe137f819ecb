// Tuxelan: command line and start-up.

#include "check/checkcommand.h"
#include "core/stage.h"
#include "course/coursedata.h"
#include "desktop/commandline.h"
#include "desktop/dbusidleinhibition.h"
#include "desktop/displaymode.h"
#include "desktop/quitsignals.h"
#include "desktop/settings.h"
#include "desktop/singleinstance.h"
#include "disc/directoryroot.h"
#include "disc/discchoice.h"
#include "disc/drivesetup.h"
#include "media/enginebackend.h"
#include "media/mediamodule.h"
#include "memory/allocator.h"
#include "pictures/picturedecoding.h"
#include "sandbox/decoderprocess.h"
#include "shell/discchooser.h"
#include "shell/program.h"
#include "shell/splashscreen.h"
#include "widgets/appwindow.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScreen>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tuxelan;

namespace {

// The media module's load starts this long after start-up at the latest, when no
// window has painted sooner (no disc, say).
constexpr int kMediaModuleLatestMs = 500;
// How long a second start waits for the running program to answer.
constexpr int kComeForwardTimeoutMs = 5000;

QByteArray readMountsTable()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
}

void printError(const QString &text)
{
    std::fprintf(stderr, "tuxelan: %s\n", qPrintable(text));
}

int commandLineError(const QString &text)
{
    std::fprintf(stderr, "tuxelan: %s\n%s\n", qPrintable(text), qPrintable(CommandLine::tryHelp()));
    return 2;
}

// Sizes the stage to the screen. Qt's scale factor is fixed when the application
// starts, so for --scale fit and integer the program measures the screen, then starts
// itself anew with the factor set; a window fits the work area, with room for its
// frame. A screen smaller than the stage (in any mode) shows it drawn smaller instead,
// since Qt draws nothing right below a factor of 1. Returns only when no restart is
// needed (or it failed).
void scaleToScreen(ScaleMode mode, bool windowed, char *argv[])
{
    static const char kApplied[] = "TUXELAN_SCALE_APPLIED";
    // What a window manager's frame and title bar take, at most, around the window.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 48;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize whole = screen->geometry().size();
    if (const double shrink = stageShrinkFactor(whole); shrink < 1.0) {
        const QSize window = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
        Stage::setScale(windowed ? std::min(shrink, stageShrinkFactor(window)) : shrink);
        return;
    }
    if (mode == ScaleMode::One || qEnvironmentVariableIsSet(kApplied))
        return;
    QSize area = whole;
    if (windowed)
        area = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
    const double factor = stageScaleFactor(mode, area, screen->devicePixelRatio());
    if (qAbs(factor - 1.0) < 0.001)
        return;
    bool ok = false;
    const double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    qputenv("QT_SCALE_FACTOR", QByteArray::number((ok && current > 0 ? current : 1.0) * factor, 'f', 4));
    qputenv(kApplied, "1");
    ::execv("/proc/self/exe", argv);
    printError(QStringLiteral("cannot restart scaled to the screen; showing 1:1"));
}

constexpr char kWithoutDisplay[] = "start it in a desktop session, or use --check to check a disc without one";

// The platform plug-in's complaints while the application starts, kept back: when it
// cannot start, the program says why in one line and ends with status 2 instead of
// Qt's abort and its advice to reinstall; when it starts, they go out as they came.
struct PlatformStart {
    static inline QtMessageHandler previous = nullptr;
    static inline QList<std::pair<QtMsgType, QString>> kept;
    static inline QString cause;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const bool platform = context.category && qstrncmp(context.category, "qt.qpa", 6) == 0;
        if (type == QtFatalMsg) {
            const QString why = cause.isEmpty() ? message.section(QLatin1Char('.'), 0, 0) : cause;
            std::fprintf(stderr, "tuxelan: cannot open a window (%s); %s\n", qPrintable(why), kWithoutDisplay);
            std::fflush(stderr);
            ::_exit(2);
        }
        if (!platform) {
            previous(type, context, message);
            return;
        }
        if (cause.isEmpty() && type >= QtWarningMsg)
            cause = message;
        kept.append({type, message});
    }
    static void begin() { previous = qInstallMessageHandler(handle); }
    static void end()
    {
        qInstallMessageHandler(previous);
        const QMessageLogContext context(nullptr, 0, nullptr, "qt.qpa");
        for (const auto &[type, message] : std::as_const(kept))
            previous(type, context, message);
        kept.clear();
    }
};

// Without a platform named, Qt looks for X11 or Wayland; with neither there is
// nothing to open a window on.
bool noDisplay()
{
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator();
    // The command line is read before any window system is touched, so that
    // --help, --version and mistakes work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const auto commandLine = CommandLine::parse(arguments, &error);
    if (!commandLine)
        return commandLineError(error);
    if (commandLine->help) {
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    }
    if (commandLine->version) {
        std::printf("tuxelan %s\n", TUXELAN_VERSION);
        return 0;
    }
    // The program's own lines (tuxelan.*) are off unless asked for, here or by a
    // logging rule (QT_LOGGING_RULES), which wins over this.
    if (commandLine->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("tuxelan.*.debug=true\ntuxelan.*.info=true"));

    QStringList problems;
    const Settings settings = Settings::readUserFile(&problems);
    for (const QString &problem : std::as_const(problems))
        printError(problem);

    auto drives = DriveSetup::build(*commandLine, readMountsTable(), &error);
    if (!drives)
        return commandLineError(error);

    // One program per drive c:, for the course (a disc check writes nothing there).
    // Nothing reads or writes drive c:'s files before this point; from here on they
    // are this program's.
    SingleInstance instance(drives->driveC);
    const SingleInstance::Claim claim = commandLine->check ? SingleInstance::Claim::Ours : instance.claim();
    if (claim == SingleInstance::Claim::NoLock) {
        std::fprintf(stderr, "tuxelan: cannot lock %s (%s), which keeps two programs from sharing drive c:; not starting\n",
                     qPrintable(instance.lockPath()), qPrintable(instance.lockError()));
        return 1;
    }
    if (claim == SingleInstance::Claim::Another) {
        QCoreApplication app(argc, argv);
        const bool answered = instance.askToComeForward(kComeForwardTimeoutMs);
        const QString running = instance.runningDisc();
        QString notOpened;
        if (!commandLine->discs.isEmpty()) {
            const QString given = QFileInfo(commandLine->discs.front()).absoluteFilePath();
            if (given != running)
                notOpened = QStringLiteral("%1 was not opened: the course already runs on another disc (%2) with drive c: %3; ")
                                .arg(commandLine->discs.front(),
                                     running.isEmpty() ? QStringLiteral("its path not known") : running,
                                     instance.driveC());
        }
        if (notOpened.isEmpty())
            notOpened = QStringLiteral("already running on drive c: %1; ").arg(instance.driveC());
        std::printf("tuxelan: %s%s\n", qPrintable(notOpened),
                    answered ? "its window was brought to the front" : "it did not answer");
        return 0;
    }

    // No drive holding the disc: an optical drive nobody mounted may.
    DriveSetup::addOpticalDriveWithTheDisc(*drives, DriveSetup::opticalDriveNodes(), readMountsTable());
    for (const QString &note : std::as_const(drives->opticalDriveNotes))
        drives->descriptions.append(QStringLiteral("optical drive %1").arg(note));
    // Still none, and none given: the disc the course last started on, while it
    // holds the course.
    if (!commandLine->check && commandLine->discs.isEmpty() && settings.lastDisc)
        DriveSetup::addRememberedDisc(*drives, *settings.lastDisc);

    // The process the disc's pictures are decoded in starts now, beside the program's
    // own start, so that the first picture does not wait for it.
    DecoderProcess::prestart();

    if (commandLine->check) {
        // No window system: the check runs on a machine without a display as well.
        QCoreApplication app(argc, argv);
        CheckCommand::Options options;
        options.json = commandLine->json;
        options.configuredKey = settings.scrambleKey;
        options.settingsFile = Settings::userFilePath();
        options.driveDescriptions = drives->descriptions;
        options.driveNotes = drives->opticalDriveNotes;
        options.programDirectory = QCoreApplication::applicationDirPath();
        if (!commandLine->discs.isEmpty())
            options.deeperHint = DiscChoice::deeperHint(commandLine->discs.front());
        options.confine = !commandLine->noConfinement && settings.confinement.value_or(true);
        return CheckCommand::run(drives->drives, options);
    }
    // A run that was killed could not clean up: its working files and half-written
    // temporaries go before anything is shown (drive c: is this program's since the
    // claim above).
    if (auto *driveC = dynamic_cast<DirectoryRoot *>(drives->drives.root(QLatin1Char('c')))) {
        QStringList names;
        for (const QString &file : CourseData::workingFiles())
            names.append(file.section(QLatin1Char('\\'), -1));
        driveC->removeLeftovers(names);
    }

    if (noDisplay()) {
        std::fprintf(stderr, "tuxelan: cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY"
                             " is set); %s\n", kWithoutDisplay);
        return 2;
    }
    // The splash picture of a disc given is read and decoded while the window system
    // starts, and taken by the splash when the course starts on that disc.
    std::optional<LoadAhead> splashPicture;
    if (!drives->givenLetter.isNull())
        splashPicture.emplace(drives->drives, drives->givenLetter + SplashScreen::pictureTail());
    PlatformStart::begin();
    QApplication app(argc, argv);
    PlatformStart::end();
    QCoreApplication::setApplicationName(QStringLiteral("tuxelan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUXELAN_VERSION));
    const bool windowed = commandLine->windowed.value_or(settings.windowed.value_or(false));
    scaleToScreen(commandLine->scale.value_or(settings.scale.value_or(ScaleMode::One)), windowed, argv);

    // A disc given that is not the course: said here and in the window, rather than
    // asking for a CD.
    QString givenDisc;
    if (!drives->givenLetter.isNull()) {
        givenDisc = QFileInfo(commandLine->discs.front()).absoluteFilePath();
        if (!DiscChoice::holdsTheCourse(*drives->drives.root(drives->givenLetter))) {
            const QString name = commandLine->discs.size() == 1 ? commandLine->discs.front()
                                                                : commandLine->discs.join(QStringLiteral(" + "));
            QString text = QStringLiteral("%1 does not hold the course: there is no %2 on it.")
                               .arg(name, DiscChoice::markerForMessages());
            if (const QString hint = DiscChoice::deeperHint(commandLine->discs.front()); !hint.isEmpty())
                text += QLatin1Char(' ') + hint + QLatin1Char('.');
            printError(text);
            showInformationBox(nullptr, text);
            return 1;
        }
    }

    // The media module is loaded on a thread of its own once the first screen has been
    // painted: its players are needed soon, but not for the first frame.
    auto media = std::make_unique<EngineBackend>(
        [candidates = MediaModule::candidates(QCoreApplication::applicationDirPath())] {
            return MediaModule::load(candidates);
        });
    media->startAfterFirstPaint(kMediaModuleLatestMs);
    EngineBackend &mediaLoad = *media;

    Program::Options options;
    options.windowed = windowed;
    options.scrambleKey = settings.scrambleKey;
    options.driveDescriptions = drives->descriptions;
    options.idleInhibition = std::make_unique<DBusIdleInhibition>();
    options.confine = !commandLine->noConfinement && settings.confinement.value_or(true);
    options.settingsFile = Settings::userFilePath();
    options.chooseDisc = [](const QString &message) { return askForDisc(nullptr, message); };
    options.givenLetter = drives->givenLetter;
    options.givenDisc = givenDisc;
    options.rememberDisc = [file = options.settingsFile](const QString &disc) {
        QString why;
        if (!Settings::rememberDisc(file, disc, &why))
            printError(why);
    };
    options.discFound = [&instance](const QString &disc) { instance.announceDisc(disc); };
    Program program(std::move(drives->drives), std::move(media), std::move(options));
    // Once the first screen is up and the media module and Qt's plugins are loaded,
    // the process gives up what it does not need.
    mediaLoad.whenSettled([&program] { program.confine(); });
    // A disc chosen in the file chooser is found after the load may have settled:
    // the first frame on it asks again (confine() acts once).
    QObject::connect(&program.window(), &AppWindow::firstFramePainted, &program.window(),
                     [&mediaLoad, &program] { mediaLoad.whenSettled([&program] { program.confine(); }); });

    instance.listen();
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &program.window(), &AppWindow::bringToFront);
    // Logout, shutdown, Ctrl+C and a closed terminal leave as the window's close does.
    QuitSignals quitSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&quitSignals, &QuitSignals::received, &program.window(), [&program] { program.leave(); });
    return program.run();
}
