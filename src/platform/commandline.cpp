#include "platform/commandline.h"

#include "core/drivemap.h"

namespace tuxelan {

std::optional<CommandLine> CommandLine::parse(const QStringList &arguments, QString *error)
{
    CommandLine result;
    auto fail = [&](const QString &why) -> std::optional<CommandLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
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
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            result.help = true;
        } else if (name == QLatin1String("--version")) {
            result.version = true;
        } else if (name == QLatin1String("--windowed")) {
            result.windowed = true;
        } else if (name == QLatin1String("--disc")) {
            QString path;
            if (!value(QStringLiteral("--disc"), &path) || path.isEmpty())
                return fail(QStringLiteral("--disc needs a directory"));
            result.discs.append(path);
        } else if (name == QLatin1String("--drive")) {
            QString spec;
            if (!value(QStringLiteral("--drive"), &spec))
                return fail(QStringLiteral("--drive needs X=PATH"));
            if (spec.size() < 3 || spec.at(1) != QLatin1Char('=') || !DriveMap::isDriveLetter(spec.at(0)))
                return fail(QStringLiteral("--drive %1: expected a letter c to z, '=' and a directory, as in --drive e=/media/cdrom").arg(spec));
            const QChar letter = spec.at(0).toLower();
            for (const DriveOption &earlier : std::as_const(result.drives))
                if (earlier.letter == letter)
                    return fail(QStringLiteral("--drive %1: drive %2: is given twice").arg(spec, letter));
            result.drives.append({letter, spec.mid(2)});
        } else {
            return fail(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    return result;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: tuxelan [--disc PATH] [--drive X=PATH]... [--windowed] [--help] [--version]\n"
        "\n"
        "Browses the mechanical drawing course from its disc.\n"
        "\n"
        "  --disc PATH      a mounted disc or a copy of it (the directory holding temp);\n"
        "                   it becomes the first free drive from d: on\n"
        "  --drive X=PATH   maps drive letter X (c to z) to a directory; c: holds the\n"
        "                   program's working files\n"
        "  --windowed       an 800x600 window instead of the full screen\n"
        "  --help           this text\n"
        "  --version        the program's version\n"
        "\n"
        "Without options, c: is $XDG_DATA_HOME/tuxelan/drive_c and d:, e:, ... are the\n"
        "mounted CD and DVD file systems, in mount order. The disc is searched on c: to z:.\n");
}

} // namespace tuxelan
