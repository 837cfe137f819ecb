#include "desktop/settings.h"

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

} // namespace

Settings Settings::read(const QSettings &file, QStringList *problems)
{
    Settings result;
    // One key: its text when it is set, after noting a value that fails `parse`.
    auto take = [&](const char *key, const char *expected, auto parse) {
        const QString name = QLatin1String(key);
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
        const uint key = text.toUInt(&ok, 0);
        return ok && key <= 0xFFFF ? std::optional<ScrambleKey>(ScrambleKey(key)) : std::nullopt;
    });
    result.confinement = take("security/confinement", "true or false", truthFromText);
    return result;
}

Settings Settings::readUserFile(QStringList *problems)
{
    // The native format is the INI file ending in .conf.
    const QSettings file(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tuxelan"), QStringLiteral("tuxelan"));
    return read(file, problems);
}

} // namespace tuxelan
