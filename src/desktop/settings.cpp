/*
 * Reads the settings through QSettings but changes the file as plain lines of text, since
 * QSettings would not keep the user's comments when writing. In read() each key goes through a
 * parser that returns an optional: a missing key and a rejected value both come out empty, but
 * only the rejected one is reported. rememberDisc() replaces or adds a single line and then swaps
 * in the whole file.
 */
#include "desktop/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace tuxelan {

namespace {

std::optional<bool> truthFromText(const QString &text)
{
    const QString word = text.toLower();
    for (const char *yes : {"true", "yes", "on", "1"})
        if (word == QLatin1String(yes))
            return true;
    for (const char *no : {"false", "no", "off", "0"})
        if (word == QLatin1String(no))
            return false;
    return std::nullopt;
}

// A value as the INI format reads it back as one string: quoted, so that commas,
// semicolons and blanks stay part of it, with its backslashes, quotes and line
// breaks escaped.
QByteArray quotedValue(const QString &value)
{
    QByteArray out("\"");
    // Going byte by byte is enough: in UTF-8 the characters escaped here do not occur inside a
    // longer sequence.
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + '"';
}

} // namespace

Settings Settings::read(const QSettings &file, QStringList *problems)
{
    Settings result;
    // One key: its text when it is set, after noting a value that fails `parse`.
    auto take = [&](const char *key, const char *expected, auto parse) {
        const QString name = QLatin1String(key);
        // A missing key is no problem to report; the expression below is an empty optional of
        // whatever type `parse` returns.
        if (!file.contains(name))
            return decltype(parse(QString()))();
        const QString text = file.value(name).toString().trimmed();
        auto value = parse(text);
        if (!value && problems)
            problems->append(QStringLiteral("ignoring %1=%2 in %3: expected %4")
                                 .arg(name, text, file.fileName(), QLatin1String(expected)));
        return value;
    };
    result.scale = take("display/scale", "1, fit or integer", scaleModeFromName);
    result.windowed = take("display/windowed", "true or false", truthFromText);
    result.scrambleKey = take("disc/scrambleKey", "a value from 0 to 0xFFFF", [](const QString &text) {
        bool ok = false;
        // Base 0 lets the prefix decide: 0x5AA5 and 23205 give the same key, and a leading 0 means
        // octal. The range is checked before the conversion to ScrambleKey, so a larger number is
        // refused and not cut short.
        const uint key = text.toUInt(&ok, 0);
        return ok && key <= 0xFFFF ? std::optional<ScrambleKey>(ScrambleKey(key)) : std::nullopt;
    });
    result.confinement = take("security/confinement", "true or false", truthFromText);
    result.lastDisc = take("disc/last", "the path of a disc", [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    return result;
}

QString Settings::userFilePath()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, as the XDG rules ask, so the file's place does not depend
    // on the working directory.
    const QString base = configHome.startsWith(QLatin1Char('/')) ? configHome : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tuxelan/tuxelan.conf");
}

Settings Settings::readUserFile(QStringList *problems)
{
    // Named by its path, a settings file has no fallbacks to other files.
    const QSettings file(userFilePath(), QSettings::IniFormat);
    return read(file, problems);
}

bool Settings::rememberDisc(const QString &fileName, const QString &disc, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("cannot remember the disc in %1: %2").arg(fileName, why);
        return false;
    };
    QByteArray text;
    // A missing file is simply an empty one. A file that exists but cannot be read has to stop
    // here, or the commit below would replace the user's settings with this one entry.
    if (QFile file(fileName); file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        text = file.readAll();
    }
    const QByteArray entry = "last=" + quotedValue(disc) + '\n';
    // The lines as they are, each with its end; the one of [disc] last= is replaced,
    // or one is added at the head of [disc], or a [disc] section at the end.
    QList<QByteArray> lines;
    // A last line without a line break is kept too: "a\nb" gives "a\n" and "b".
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, next - start));
        start = next;
    }
    // Both are indexes into `lines`, -1 until found. `section` is the first [disc], while `found`
    // may lie in a later one, because the search goes on through repeated sections.
    qsizetype section = -1;
    qsizetype found = -1;
    bool inDisc = false;
    for (qsizetype i = 0; i < lines.size() && found < 0; ++i) {
        // Trimmed for comparing only. The key is the text before the first '=', so "last = x"
        // matches, while "lastDisc=x" and a line commented out with ';' do not.
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('[')) {
            inDisc = line == "[disc]";
            if (inDisc && section < 0)
                section = i;
        } else if (inDisc && line.split('=').value(0).trimmed() == "last") {
            found = i;
        }
    }
    if (found >= 0) {
        lines[found] = entry;
    } else if (section >= 0) {
        lines.insert(section + 1, entry);
    } else {
        // Without this, the new header would be joined to an unfinished last line.
        if (!lines.isEmpty() && !lines.last().endsWith('\n'))
            lines.last() += '\n';
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append("\n");
        lines.append("[disc]\n");
        lines.append(entry);
    }
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return fail(QStringLiteral("cannot make its directory"));
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the
    // way leaves the old settings as they were.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    for (const QByteArray &line : std::as_const(lines))
        file.write(line);
    // The writes above go unchecked because QSaveFile remembers a failed one and then refuses the
    // commit.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace tuxelan
