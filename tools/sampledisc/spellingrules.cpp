/*
 * Reads a table of path spellings and applies it to paths. parse accepts a rule only if its two
 * sides are equal apart from case, and toDiscPath relies on that when it matches against the disc
 * side alone.
 */
#include "sampledisc/spellingrules.h"

#include <QRegularExpression>
#include <QStringList>

namespace sampledisc {

bool SpellingRules::parse(const QString &text, SpellingRules *out, QString *error)
{
    SpellingRules rules;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Columns are split at any blank, so a path containing a space cannot be written in the
        // table.
        const QStringList columns = line.split(blanks);
        if (columns.size() != 2
            || columns.at(0).compare(columns.at(1), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("spelling table line %1: want two spellings of one path")
                         .arg(i + 1);
            return false;
        }
        // Rules collect in a local object, so a bad line leaves *out untouched.
        rules.m_rules.append(Rule{columns.at(0), columns.at(1)});
    }
    *out = rules;
    return true;
}

QString SpellingRules::toDiscPath(const QString &programPath) const
{
    QStringList components = programPath.split(QLatin1Char('\\'));
    for (const Rule &rule : m_rules) {
        const QStringList ruleComponents = rule.discPath.split(QLatin1Char('\\'));
        if (ruleComponents.size() > components.size())
            continue;
        bool matches = true;
        for (qsizetype i = 0; i < ruleComponents.size() && matches; ++i)
            matches = components.at(i).compare(ruleComponents.at(i), Qt::CaseInsensitive) == 0;
        if (!matches)
            continue;
        // Only the rule's own last component is its business; its parents may have
        // rules of their own.
        const qsizetype last = ruleComponents.size() - 1;
        // With the rule path "data\Pics", "DATA\PICS\A.BMP" becomes "DATA\Pics\A.BMP"; DATA
        // changes only through a rule for itself. If two rules name the same path, the later one
        // wins.
        components[last] = ruleComponents.at(last);
    }
    return components.join(QLatin1Char('\\'));
}

} // namespace sampledisc
