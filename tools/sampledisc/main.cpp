// makesampledisc: writes the synthetic sample disc that the program runs on when the
// user names no disc, and that the tests use as their fixture.

#include "sampledisc/discwriter.h"
#include "sampledisc/filelist.h"
#include "sampledisc/isowriter.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

int failWith(const QString &message)
{
    std::fprintf(stderr, "makesampledisc: error: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The pictures are drawn with Qt's painter, which needs a font database but no
    // display: the build runs this tool on machines without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // FFmpeg's notes about its own choices (swscale's interpolation, for one) are not
    // the user's business; its errors reach us as results anyway.
    av_log_set_level(AV_LOG_ERROR);
    QCoreApplication::setApplicationName(QStringLiteral("makesampledisc"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the Tuxelan sample disc: every file the course's screens name, with pictures "
        "that show their own path, short clips and sounds. An existing sample disc in DIR is "
        "replaced; any other non-empty DIR is left alone."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringList{QStringLiteral("out"), QStringLiteral("o")},
                                 QStringLiteral("Write the disc into <dir>."),
                                 QStringLiteral("dir"));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Use <n> threads (default: one per core)."),
                                  QStringLiteral("n"));
    const QCommandLineOption iso(QStringLiteral("iso"),
                                 QStringLiteral("Also write the disc as an ISO 9660 image <file> (needs xorriso)."),
                                 QStringLiteral("file"));
    parser.addOption(out);
    parser.addOption(jobs);
    parser.addOption(iso);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return failWith(QStringLiteral("unexpected argument %1; see --help")
                            .arg(parser.positionalArguments().first()));
    if (!parser.isSet(out) || parser.value(out).isEmpty())
        return failWith(QStringLiteral("no output directory; use --out DIR (see --help)"));
    if (parser.isSet(jobs)) {
        bool ok = false;
        const int n = parser.value(jobs).toInt(&ok);
        if (!ok || n < 1)
            return failWith(QStringLiteral("--jobs wants a positive number"));
        QThreadPool::globalInstance()->setMaxThreadCount(n);
    }

    QString error;
    const sampledisc::FileList list = sampledisc::FileList::load(&error);
    if (!error.isEmpty())
        return failWith(error);
    sampledisc::DiscSummary summary;
    if (!sampledisc::DiscWriter(list).replace(parser.value(out), &summary, &error))
        return failWith(error);
    std::printf("makesampledisc: wrote %d files, %lld bytes (%.1f MB) in %.1f s to %s\n",
                summary.files, static_cast<long long>(summary.bytes), summary.bytes / 1e6,
                summary.seconds, qPrintable(parser.value(out)));
    if (parser.isSet(iso)) {
        if (!sampledisc::writeIsoImage(parser.value(out), parser.value(iso), &error))
            return failWith(error);
        std::printf("makesampledisc: wrote the image %s\n", qPrintable(parser.value(iso)));
    }
    return 0;
}
