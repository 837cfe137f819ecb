// Tuxelan: command line and start-up.

#include "platform/commandline.h"
#include "platform/drivesetup.h"
#include "platform/media/ffmpegbackend.h"
#include "shell/program.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

#include <cstdio>

using namespace tuxelan;

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tuxelan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUXELAN_VERSION));

    QString error;
    const auto commandLine = CommandLine::parse(app.arguments().mid(1), &error);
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

    Program::Options options;
    options.windowed = commandLine->windowed;
    options.scrambleKey = configuredScrambleKey();
    options.driveDescriptions = drives->descriptions;
    Program program(std::move(drives->drives), std::make_unique<FfmpegBackend>(), std::move(options));
    return program.run();
}
