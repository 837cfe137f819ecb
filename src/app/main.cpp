// Tuxelan: command line and start-up.

#include "check/checkcommand.h"
#include "course/coursedata.h"
#include "desktop/commandline.h"
#include "desktop/dbusidleinhibition.h"
#include "desktop/displaymode.h"
#include "desktop/quitsignals.h"
#include "desktop/settings.h"
#include "desktop/singleinstance.h"
#include "disc/directoryroot.h"
#include "disc/drivesetup.h"
#include "media/enginebackend.h"
#include "media/mediamodule.h"
#include "memory/allocator.h"
#include "sandbox/decoderprocess.h"
#include "shell/program.h"
#include "widgets/appwindow.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QScreen>
#include <QSettings>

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

// Qt's scale factor is fixed when the application starts, so for --scale fit and
// integer the program measures the screen, then starts itself anew with the factor
// set. Returns only when no restart is needed (or it failed).
void restartScaled(ScaleMode mode, char *argv[])
{
    static const char kApplied[] = "TUXELAN_SCALE_APPLIED";
    if (mode == ScaleMode::One || qEnvironmentVariableIsSet(kApplied))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const double factor = stageScaleFactor(mode, screen->geometry().size(), screen->devicePixelRatio());
    if (qAbs(factor - 1.0) < 0.001)
        return;
    bool ok = false;
    const double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    qputenv("QT_SCALE_FACTOR", QByteArray::number((ok && current > 0 ? current : 1.0) * factor, 'f', 4));
    qputenv(kApplied, "1");
    ::execv("/proc/self/exe", argv);
    printError(QStringLiteral("cannot restart scaled to the screen; showing 1:1"));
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
        std::printf("tuxelan: already running on drive c: %s; %s\n", qPrintable(instance.driveC()),
                    answered ? "its window was brought to the front" : "it did not answer");
        return 0;
    }

    // No drive holding the disc: an optical drive nobody mounted may.
    DriveSetup::addOpticalDriveWithTheDisc(*drives, DriveSetup::opticalDriveNodes(), readMountsTable());
    for (const QString &note : std::as_const(drives->opticalDriveNotes))
        drives->descriptions.append(QStringLiteral("optical drive %1").arg(note));

    // The process the disc's pictures are decoded in starts now, beside the program's
    // own start, so that the first picture does not wait for it.
    DecoderProcess::prestart();

    if (commandLine->check) {
        // No window system: the check runs on a machine without a display as well.
        QCoreApplication app(argc, argv);
        CheckCommand::Options options;
        options.json = commandLine->json;
        options.configuredKey = settings.scrambleKey;
        options.settingsFile = QSettings(QStringLiteral("tuxelan"), QStringLiteral("tuxelan")).fileName();
        options.driveDescriptions = drives->descriptions;
        options.driveNotes = drives->opticalDriveNotes;
        options.programDirectory = QCoreApplication::applicationDirPath();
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

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tuxelan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUXELAN_VERSION));
    restartScaled(commandLine->scale.value_or(settings.scale.value_or(ScaleMode::One)), argv);

    // The media module is loaded on a thread of its own once the first screen has been
    // painted: its players are needed soon, but not for the first frame.
    auto media = std::make_unique<EngineBackend>(
        [candidates = MediaModule::candidates(QCoreApplication::applicationDirPath())] {
            return MediaModule::load(candidates);
        });
    media->startAfterFirstPaint(kMediaModuleLatestMs);
    EngineBackend &mediaLoad = *media;

    Program::Options options;
    options.windowed = commandLine->windowed.value_or(settings.windowed.value_or(false));
    options.scrambleKey = settings.scrambleKey;
    options.driveDescriptions = drives->descriptions;
    options.idleInhibition = std::make_unique<DBusIdleInhibition>();
    options.confine = !commandLine->noConfinement && settings.confinement.value_or(true);
    options.settingsFile = QSettings(QStringLiteral("tuxelan"), QStringLiteral("tuxelan")).fileName();
    Program program(std::move(drives->drives), std::move(media), std::move(options));
    // Once the first screen is up and the media module and Qt's plugins are loaded,
    // the process gives up what it does not need.
    mediaLoad.whenSettled([&program] { program.confine(); });

    instance.listen();
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &program.window(), &AppWindow::bringToFront);
    // Logout, shutdown, Ctrl+C and a closed terminal leave as the window's close does.
    QuitSignals quitSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&quitSignals, &QuitSignals::received, &program.window(), [&program] { program.leave(); });
    return program.run();
}
