/*
 * Turns the argument list into a CommandLine in one pass from left to right, and holds the help
 * text. Switches set a flag; options with a value fetch it through one helper, which may use up
 * the following argument too. The first malformed argument ends the parse with a message and no
 * partial result. What depends on two options together is checked after the pass. Paths are only
 * stored here: whether they exist is not looked at.
 */
#include "platform/commandline.h"

#include "core/drivemap.h"

namespace tuxelan {

std::optional<CommandLine> CommandLine::parse(const QStringList &arguments, QString *error)
{
    CommandLine result;
    // Returns the empty result itself, so that each check can report and leave in one statement.
    // The caller may pass a null error; on success *error is left as it was.
    auto fail = [&](const QString &why) -> std::optional<CommandLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Takes both spellings, --disc=PATH and --disc PATH. The second moves i on, so the loop
        // does not read the path as an option of its own. False means that the option came last
        // with nothing after it.
        auto value = [&](const QString &option, QString *out) {
            const QString prefix = option + QLatin1Char('=');
            if (argument.startsWith(prefix)) {
                *out = argument.mid(prefix.size());
                return true;
            }
            if (i + 1 < arguments.size()) {
                *out = arguments.at(++i);
                return true;
            }
            return false;
        };
        // Cut at the first '=' only: --drive=e=/mnt gives the name --drive, and value() then
        // strips just that prefix and leaves e=/mnt.
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            result.help = true;
        } else if (name == QLatin1String("--version")) {
            result.version = true;
        } else if (name == QLatin1String("--check")) {
            result.check = true;
        } else if (name == QLatin1String("--json")) {
            result.json = true;
        } else if (name == QLatin1String("--windowed")) {
            result.windowed = true;
        } else if (name == QLatin1String("--scale")) {
            QString mode;
            if (!value(QStringLiteral("--scale"), &mode) || (mode != QLatin1String("fit") && mode != QLatin1String("1")))
                return fail(QStringLiteral("--scale takes fit or 1"));
            result.scaleToFit = mode == QLatin1String("fit");
        } else if (name == QLatin1String("--disc")) {
            QString path;
            // --disc= does yield a value, an empty one, so emptiness is tested apart from absence.
            if (!value(QStringLiteral("--disc"), &path) || path.isEmpty())
                return fail(QStringLiteral("--disc needs a directory"));
            result.discs.append(path);
        } else if (name == QLatin1String("--drive")) {
            QString spec;
            if (!value(QStringLiteral("--drive"), &spec))
                return fail(QStringLiteral("--drive needs X=PATH"));
            // The size is tested first, which keeps at(0) and at(1) in range. Three characters are
            // the least: letter, '=' and one of the path, so e= is refused.
            if (spec.size() < 3 || spec.at(1) != QLatin1Char('=') || !DriveMap::isDriveLetter(spec.at(0)))
                return fail(QStringLiteral("--drive %1: expected a letter c to z, '=' and a directory, as in --drive e=/media/cdrom").arg(spec));
            // Lower case before comparing and storing, so E=/a and e=/b count as the same drive
            // and the second is refused.
            const QChar letter = spec.at(0).toLower();
            for (const DriveOption &earlier : std::as_const(result.drives))
                if (earlier.letter == letter)
                    return fail(QStringLiteral("--drive %1: drive %2: is given twice").arg(spec, letter));
            result.drives.append({letter, spec.mid(2)});
        } else {
            return fail(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    // Checked only now because the two may come in either order.
    if (result.json && !result.check)
        return fail(QStringLiteral("--json goes with --check"));
    return result;
}

// Written by hand, apart from parse(): a change to the options or the values accepted there must
// be made here as well.
QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: tuxelan [--disc PATH]... [--drive X=PATH]... [--windowed] [--scale fit|1]\n"
        "               [--help] [--version]\n"
        "       tuxelan --check [--json] [--disc PATH]... [--drive X=PATH]...\n"
        "\n"
        "Browses the mechanical drawing course from its disc.\n"
        "\n"
        "  --disc PATH      the disc: a mounted disc or a copy of it (the directory that\n"
        "                   holds temp), or a disc image (.iso, .bin) read without\n"
        "                   mounting. It becomes the first free drive from d: on. Give\n"
        "                   --disc twice for both discs of the course: they make one\n"
        "                   drive, a file is taken from the first that has it, and all\n"
        "                   eight chapters open without swapping discs.\n"
        "                     tuxelan --disc /media/cdrom\n"
        "                     tuxelan --disc ~/course-1.iso --disc ~/course-2.iso\n"
        "  --drive X=PATH   maps drive letter X (c to z) to a directory or disc image;\n"
        "                   c: holds the program's working files and must be a directory.\n"
        "                     tuxelan --drive e=/mnt/course --drive c=/tmp/tuxelan-c\n"
        "  --windowed       an 800x600 window instead of the full screen.\n"
        "                   F11 or Alt+Enter switches between the two at any time.\n"
        "                     tuxelan --windowed\n"
        "  --scale fit      scales the stage to the largest size that fits the screen,\n"
        "                   keeping its 4:3 shape (--scale 1, the default: 800x600 pixels).\n"
        "                     tuxelan --scale fit\n"
        "  --check          checks the disc instead of starting the course, without a\n"
        "                   display: which chapters it holds, its scrambling key, and\n"
        "                   every file the course names, missing, unreadable or not\n"
        "                   decodable. Exit status 0 when it is complete and readable.\n"
        "                     tuxelan --check --disc ~/course-1.iso\n"
        "  --json           with --check: the report as one JSON document.\n"
        "  --help           this text\n"
        "  --version        the program's version\n"
        "\n"
        "Without options, c: is $XDG_DATA_HOME/tuxelan/drive_c and d:, e:, ... are the\n"
        "mounted CD and DVD file systems, in mount order. The disc is searched on c: to z:.\n");
}

} // namespace tuxelan
