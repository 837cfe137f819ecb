/*
 * Turns the program's arguments into a CommandLine, or into one message saying what is wrong.
 * parse() walks the arguments in order and looks each option up in the table kOptions, whose row
 * names the function that checks the value and stores it. Those functions share one convention: an
 * empty string means success, and other text is the error that ends the parse. Paths are only
 * recorded here, not opened or looked for. The help text is separate from the table and has to be
 * kept in step with it by hand.
 */
#include "desktop/commandline.h"

#include "core/drivemap.h"

#include <array>

namespace tuxelan {

namespace {

// One option of the command line: its names, whether it takes a value, and what it
// does to the result. `apply` returns what is wrong with the value, or nothing.
// A new option is one more row in kOptions and a paragraph in usage().
struct Option {
    // Written with its dashes and compared whole, so shortened forms such as --full are unknown
    // options.
    QLatin1String name;
    QLatin1String alias; // empty when there is none
    // When false, even an empty value as in --json= is refused.
    bool takesValue;
    // What a missing value should have been, for the message.
    QLatin1String valueHint;
    // A plain function pointer, so the lambdas in kOptions cannot capture anything; what they
    // change comes in through `result`. Options without a value get an empty string.
    QString (*apply)(CommandLine &result, const QString &value);
};

// Used for --disc and for bare paths alike, so an empty bare argument gets the message about
// --disc too.
QString addDisc(CommandLine &result, const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("--disc needs a path: a directory, a disc image (.iso, .bin) or a .cue sheet");
    // `discs` and `bare` run in parallel and must grow together. A disc counts as given with
    // --disc until parse() marks it otherwise: "--disc a b" ends as {a, b} and {false, true}.
    result.discs.append(path);
    result.bare.append(false);
    return {};
}

QString addDrive(CommandLine &result, const QString &spec)
{
    // The length is tested first because at() must not be called beyond the string's end. Three
    // characters are the least that can hold a letter, '=' and a path, so "e=" is refused here.
    if (spec.size() < 3 || spec.at(1) != QLatin1Char('=') || !DriveMap::isDriveLetter(spec.at(0)))
        return QStringLiteral("--drive '%1': expected a letter c to z, '=' and a directory or disc image,"
                              " as in --drive e=/media/cdrom")
            .arg(spec);
    // Lower case makes E and e one drive: after --drive E=/a, --drive e=/b is refused as given
    // twice.
    const QChar letter = spec.at(0).toLower();
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (const CommandLine::DriveOption &earlier : std::as_const(result.drives))
        if (earlier.letter == letter)
            return QStringLiteral("--drive '%1': drive %2: is given twice").arg(spec, letter);
    // Everything after the first '=' is the path, so a path may contain '=' itself: "e=/mnt/a=b"
    // maps e to /mnt/a=b.
    result.drives.append({letter, spec.mid(2)});
    return {};
}

// Given twice, the later scale replaces the earlier one, unlike a drive letter, which may be given
// only once.
QString setScale(CommandLine &result, const QString &name)
{
    const auto mode = scaleModeFromName(name);
    if (!mode)
        return QStringLiteral("--scale '%1': expected 1, fit or integer").arg(name);
    result.scale = mode;
    return {};
}

// The order of the rows does not matter, as no two share a name. --windowed and --fullscreen set
// the same field to opposite values, so whichever comes last on the command line wins. The hint is
// shown only when the value is missing altogether; a wrong value gets the message of the row's
// function.
const std::array kOptions{
    Option{QLatin1String("--disc"), {}, true, QLatin1String("a directory, a disc image (.iso, .bin) or a .cue sheet"), addDisc},
    Option{QLatin1String("--drive"), {}, true, QLatin1String("X=PATH"), addDrive},
    Option{QLatin1String("--windowed"), {}, false, {},
           [](CommandLine &result, const QString &) { result.windowed = true; return QString(); }},
    Option{QLatin1String("--fullscreen"), {}, false, {},
           [](CommandLine &result, const QString &) { result.windowed = false; return QString(); }},
    Option{QLatin1String("--scale"), {}, true, QLatin1String("1, fit or integer"), setScale},
    Option{QLatin1String("--no-confinement"), {}, false, {},
           [](CommandLine &result, const QString &) { result.noConfinement = true; return QString(); }},
    Option{QLatin1String("--verbose"), {}, false, {},
           [](CommandLine &result, const QString &) { result.verbose = true; return QString(); }},
    Option{QLatin1String("--check"), {}, false, {},
           [](CommandLine &result, const QString &) { result.check = true; return QString(); }},
    Option{QLatin1String("--json"), {}, false, {},
           [](CommandLine &result, const QString &) { result.json = true; return QString(); }},
    Option{QLatin1String("--help"), QLatin1String("-h"), false, {},
           [](CommandLine &result, const QString &) { result.help = true; return QString(); }},
    Option{QLatin1String("--version"), {}, false, {},
           [](CommandLine &result, const QString &) { result.version = true; return QString(); }},
};

// The result points into kOptions, which lives as long as the program, so it can be kept without
// copying. Null means that no row has the name.
const Option *findOption(const QString &name)
{
    // An empty alias is left out of the comparison, as it would otherwise equal an empty name.
    for (const Option &option : kOptions)
        if (name == option.name || (!option.alias.isEmpty() && name == option.alias))
            return &option;
    return nullptr;
}

} // namespace

// The list must not contain the program's own name: parsing starts at its first element, and the
// name would be taken for a disc. `error` may be null and is written only on failure, so the
// caller should go by the returned optional and not by the text.
std::optional<CommandLine> CommandLine::parse(const QStringList &arguments, QString *error)
{
    CommandLine result;
    // Returns the empty optional itself, so that each mistake is reported and ends the parse in
    // one statement. What was gathered in `result` until then is dropped.
    auto fail = [&](const QString &why) -> std::optional<CommandLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    bool optionsEnded = false;
    // --help and --version do not end the loop: "--help --bogus" still fails with the unknown
    // option.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A bare path is a disc, so that a file manager can open a disc image with
        // the program; after "--" every argument is one.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (const QString why = addDisc(result, argument); !why.isEmpty())
                return fail(why);
            // The last element exists because addDisc() has just appended it; after a failure this
            // is not reached.
            result.bare.last() = true;
            continue;
        }
        // Only the first "--" gets here. Once optionsEnded is set, the test above takes a second
        // one for a disc of that name.
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The first '=' divides name and value: "--drive=e=/mnt/course" gives --drive and
        // "e=/mnt/course". For an option written apart from its value there is none, and the whole
        // argument is the name.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const Option *option = findOption(name);
        if (!option)
            return fail(QStringLiteral("unknown option '%1'").arg(name));
        QString value;
        if (!option->takesValue) {
            if (equals >= 0)
                return fail(QStringLiteral("%1 takes no value (given '%2')").arg(option->name, argument));
        } else if (equals >= 0) {
            // "--disc=" gives an empty value here, which counts as given; it is the option's own
            // function that refuses it.
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, so "--disc --check" names a disc
            // called --check and checks nothing. Advancing `i` keeps the loop from reading the
            // value again as an argument of its own.
            value = arguments.at(++i);
        } else {
            // Only the end of the list leads here: a final --scale reports "--scale needs a value:
            // 1, fit or integer".
            return fail(QStringLiteral("%1 needs a value: %2").arg(option->name, option->valueHint));
        }
        if (const QString why = option->apply(result, value); !why.isEmpty())
            return fail(why);
    }
    // Tested after the loop, when all options are known, so that --json may stand before --check
    // as well as after it.
    if (result.json && !result.check)
        return fail(QStringLiteral("--json goes with --check"));
    return result;
}

// None of parse()'s messages contain this hint, so a caller that wants it under an error has to
// print it itself.
QString CommandLine::tryHelp()
{
    return QStringLiteral("Try 'tuxelan --help' for more information.");
}

// One fixed string, wrapped and indented by hand with spaces. The accepted values are also spelled
// out in the messages of addDisc(), addDrive() and setScale() and in the hints of kOptions, so a
// change to them has to be made in each place. The text ends with a line break of its own, which
// tryHelp() does not.
QString CommandLine::usage()
{
    return QStringLiteral("Usage: tuxelan [OPTION]... [DISC]...\n"
                          "       tuxelan --check [--json] [--disc PATH]... [--drive X=PATH]...\n"
                          "\n"
                          "Browses the mechanical drawing course from its disc.\n"
                          "\n"
                          "  --disc PATH      the disc, as any of:\n"
                          "                     a directory: a mounted disc or a copy of one (the\n"
                          "                       directory that holds temp);\n"
                          "                     an ISO 9660 image (.iso);\n"
                          "                     a raw image of a data disc (.bin);\n"
                          "                     a .cue sheet, which names its .bin beside it.\n"
                          "                   Images are read in place, without mounting. The disc\n"
                          "                   becomes the first free drive from d: on. Give --disc twice\n"
                          "                   for both discs of the course: they make one drive, a file\n"
                          "                   is taken from the first that has it, and all eight\n"
                          "                   chapters open without swapping discs. A DISC given without\n"
                          "                   --disc is the same.\n"
                          "                     tuxelan --disc /media/cdrom\n"
                          "                     tuxelan ~/course-1.iso ~/course-2.cue\n"
                          "  --drive X=PATH   maps drive letter X (c to z) to a directory or disc image;\n"
                          "                   c: holds the program's working files and must be a directory.\n"
                          "                     tuxelan --drive e=/mnt/course --drive c=/tmp/tuxelan-c\n"
                          "  --windowed       an 800x600 window instead of the full screen.\n"
                          "  --fullscreen     the full screen (the default), whatever the settings say.\n"
                          "  --scale MODE     how large the stage is drawn: 1 (the default) 800x600\n"
                          "                   pixels; fit, as large as the screen allows, keeping its 4:3\n"
                          "                   shape; integer, the largest whole multiple of 800x600 that\n"
                          "                   fits the screen, which keeps the drawings' lines sharp.\n"
                          "                     tuxelan --scale integer\n"
                          "  --check          checks the disc instead of starting the course, without a\n"
                          "                   display: which chapters it holds, its scrambling key, and\n"
                          "                   every file the course names, missing, unreadable or not\n"
                          "                   decodable. Exit status 0 when it is complete and readable.\n"
                          "                     tuxelan --check --disc ~/course-1.iso\n"
                          "  --json           with --check: the report as one JSON document.\n"
                          "  --verbose        prints what the program finds and does (the disc's key,\n"
                          "                   the media module) on stderr.\n"
                          "  --no-confinement leaves the program its full access to files, for diagnosis.\n"
                          "                   Once up it otherwise only reads the disc, its settings and\n"
                          "                   the system's libraries and fonts, writes only drive c: and\n"
                          "                   starts no program (Linux Landlock).\n"
                          "  -h, --help       this text\n"
                          "  --version        the program's version\n"
                          "\n"
                          "Keys (the course takes the mouse and the keyboard alike):\n"
                          "  Tab, Shift+Tab   move the focus over a screen's buttons in reading order\n"
                          "  arrow keys       move the focus to the nearest button in their direction\n"
                          "  Enter, Space     press the focused button; go on from the splash and the\n"
                          "                   introduction, end the exit screen\n"
                          "  Backspace, Alt+Left\n"
                          "                   press the screen's Back or Return button\n"
                          "  F11, Alt+Enter   switch between the full screen and the window\n"
                          "  Esc              leave the full screen for the window\n"
                          "  Ctrl+Q           quit at once (as does closing the window)\n"
                          "\n"
                          "Settings: ~/.config/tuxelan/tuxelan.conf (under $XDG_CONFIG_HOME when it is\n"
                          "set), read at start; an option given on the command line wins for that run.\n"
                          "The program writes only [disc] last, the disc the course last started on.\n"
                          "  [display]\n"
                          "  scale=1|fit|integer    as --scale\n"
                          "  windowed=false|true    as --windowed (true) or --fullscreen (false)\n"
                          "  [disc]\n"
                          "  scrambleKey=0x5AA5     the disc's scrambling key, for a disc whose key\n"
                          "                         cannot be read from the disc itself\n"
                          "  last=PATH              the disc of the last start, taken when no disc is\n"
                          "                         given and none is found\n"
                          "  [security]\n"
                          "  confinement=true|false false as --no-confinement\n"
                          "\n"
                          "Without options, c: is $XDG_DATA_HOME/tuxelan/drive_c and d:, e:, ... are the\n"
                          "mounted CD and DVD file systems, in mount order. The disc is searched on c:\n"
                          "to z:.\n"
                          "One program runs per drive c:; starting it again brings its window to the front.\n"
                          "\n"
                          "Exit status: 0 when the course is left (also by closing the window, Ctrl+Q,\n"
                          "SIGTERM, SIGINT or SIGHUP); 1 when no drive holds the disc, a given disc is\n"
                          "not the course, or a drive cannot be read; 2 without a display, or on a bad\n"
                          "command line.\n");
}

} // namespace tuxelan
