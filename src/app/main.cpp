// Tuxelan: command line and start-up.

#include "check/checkcommand.h"
#include "platform/commandline.h"
#include "platform/drivesetup.h"
#include "platform/media/deferredmediabackend.h"
#include "platform/media/mediamodule.h"
#include "shell/program.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tuxelan;

namespace {

// The media module's load starts this long after start-up at the latest, when no
// window has painted sooner (no disc, say).
constexpr int kMediaModuleLatestMs = 500;

QByteArray readMountsTable()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
}

// The scramble key can be set in ~/.config/tuxelan/tuxelan.conf ([disc] scrambleKey=0x....)
// for a disc whose key cannot be inferred.
std::optional<ScrambleKey> configuredScrambleKey()
{
    const QSettings settings(QStringLiteral("tuxelan"), QStringLiteral("tuxelan"));
    const QString text = settings.value(QStringLiteral("disc/scrambleKey")).toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint key = text.toUInt(&ok, 0);
    if (!ok || key > 0xFFFF) {
        std::fprintf(stderr, "tuxelan: ignoring disc/scrambleKey=%s in %s: expected a value from 0 to 0xFFFF\n",
                     qPrintable(text), qPrintable(settings.fileName()));
        return std::nullopt;
    }
    return ScrambleKey(key);
}

// --scale fit: Qt's scale factor is fixed when the application starts, so the
// program measures the screen, then starts itself anew with the factor set.
// Returns only when no restart is needed (or it failed).
void restartScaledToFit(char *argv[])
{
    static const char kApplied[] = "TUXELAN_SCALE_APPLIED";
    if (qEnvironmentVariableIsSet(kApplied))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = screen->geometry().size();
    const double factor = std::min(size.width() / 800.0, size.height() / 600.0);
    if (factor <= 1.01)
        return;
    bool ok = false;
    const double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    qputenv("QT_SCALE_FACTOR", QByteArray::number((ok && current > 0 ? current : 1.0) * factor, 'f', 4));
    qputenv(kApplied, "1");
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "tuxelan: cannot restart scaled to the screen; showing 1:1\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before any window system is touched, so that
    // --help, --version and mistakes work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const auto commandLine = CommandLine::parse(arguments, &error);
    if (!commandLine) {
        std::fprintf(stderr, "tuxelan: %s\n\n%s", qPrintable(error), qPrintable(CommandLine::usage()));
        return 2;
    }
    if (commandLine->help) {
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    }
    if (commandLine->version) {
        std::printf("tuxelan %s\n", TUXELAN_VERSION);
        return 0;
    }
    auto drives = DriveSetup::build(*commandLine, readMountsTable(), &error);
    if (!drives) {
        std::fprintf(stderr, "tuxelan: %s\n", qPrintable(error));
        return 2;
    }

    // No drive holding the disc: an optical drive nobody mounted may.
    DriveSetup::addOpticalDriveWithTheDisc(*drives, DriveSetup::opticalDriveNodes(), readMountsTable());
    for (const QString &note : std::as_const(drives->opticalDriveNotes))
        drives->descriptions.append(QStringLiteral("optical drive %1").arg(note));

    if (commandLine->check) {
        // No window system: the check runs on a machine without a display as well.
        QCoreApplication app(argc, argv);
        CheckCommand::Options options;
        options.json = commandLine->json;
        options.configuredKey = configuredScrambleKey();
        options.settingsFile = QSettings(QStringLiteral("tuxelan"), QStringLiteral("tuxelan")).fileName();
        options.driveDescriptions = drives->descriptions;
        options.driveNotes = drives->opticalDriveNotes;
        options.programDirectory = QCoreApplication::applicationDirPath();
        return CheckCommand::run(drives->drives, options);
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tuxelan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUXELAN_VERSION));
    if (commandLine->scaleToFit)
        restartScaledToFit(argv);

    // The media module is loaded on a thread of its own once the first screen has been
    // painted: its players are needed soon, but not for the first frame.
    auto media = std::make_unique<DeferredMediaBackend>(
        [candidates = MediaModule::candidates(QCoreApplication::applicationDirPath())] {
            return MediaModule::load(candidates);
        });
    media->startAfterFirstPaint(kMediaModuleLatestMs);

    Program::Options options;
    options.windowed = commandLine->windowed;
    options.scrambleKey = configuredScrambleKey();
    options.driveDescriptions = drives->descriptions;
    Program program(std::move(drives->drives), std::move(media), std::move(options));
    return program.run();
}
