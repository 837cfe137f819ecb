/*
 * Turns a pattern with brace groups into the texts it stands for, and fills numbered references in
 * another text. expand cuts the pattern into literal pieces and groups, has expandGroup list the
 * values of each group, and multiplies the lists out. Each expansion keeps its values in group
 * order, which is the order substitute counts them in.
 */
#include "sampledisc/pathpattern.h"

namespace sampledisc {

// Items are handled from left to right, so on failure *values may already hold those before the
// bad one.
bool PathPattern::expandGroup(const QString &group, QStringList *values, QString *error)
{
    const QStringList items = group.split(QLatin1Char(','));
    for (const QString &item : items) {
        const qsizetype dots = item.indexOf(QLatin1String(".."));
        if (dots < 0) {
            values->append(item); // a listed value; may be empty ("{,b}")
            continue;
        }
        const QString first = item.left(dots);
        const QString last = item.mid(dots + 2);
        bool okFirst = false;
        bool okLast = false;
        const int from = first.toInt(&okFirst);
        const int to = last.toInt(&okLast);
        // A missing bound, as in "{..5}", fails here too, because an empty string does not convert
        // to a number.
        if (!okFirst || !okLast || from > to) {
            *error = QStringLiteral("bad range {%1}").arg(item);
            return false;
        }
        // The length of the first bound is the minimum width: "08..11" gives 08, 09, 10, 11, while
        // "8..11" gives 8, 9, 10, 11.
        for (int n = from; n <= to; ++n)
            values->append(QStringLiteral("%1").arg(n, int(first.size()), 10, QLatin1Char('0')));
    }
    return true;
}

bool PathPattern::expand(const QString &pattern, QList<Expansion> *out, QString *error)
{
    // Split into literal pieces and groups: pieces[0] group[0] pieces[1] group[1] ...
    QStringList pieces;
    QList<QStringList> groups;
    QString current;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Matched closing braces are skipped by the jump to `close` below, so one met here is a
        // stray.
        if (c == QLatin1Char('}')) {
            *error = QStringLiteral("'}' without '{' in %1").arg(pattern);
            return false;
        }
        if (c != QLatin1Char('{')) {
            current.append(c);
            continue;
        }
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
        const QString body = pattern.mid(i + 1, close - i - 1);
        // The search stops at the nearest '}', so a nested group such as "{a{b,c}}" shows up as a
        // '{' inside the body and is refused.
        if (close < 0 || body.contains(QLatin1Char('{')) || body.isEmpty()) {
            *error = QStringLiteral("unbalanced or empty braces in %1").arg(pattern);
            return false;
        }
        QStringList values;
        if (!expandGroup(body, &values, error))
            return false;
        pieces.append(current);
        current.clear();
        groups.append(values);
        i = close;
    }
    pieces.append(current);

    // Without groups this single seed is the whole result, with no values.
    QList<Expansion> results{Expansion{pieces.first(), {}}};
    // There is one more piece than groups, so g + 1 stays in range. "{1,2}x{a,b}" grows from "" to
    // "1x", "2x" and then to "1xa", "1xb", "2xa", "2xb".
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QList<Expansion> next;
        for (const Expansion &partial : results)
            for (const QString &value : groups.at(g))
                next.append(Expansion{partial.text + value + pieces.at(g + 1),
                                      partial.values + QStringList{value}});
        results = next;
    }
    *out = results;
    return true;
}

bool PathPattern::substitute(const QString &text, const QStringList &values, QString *out,
                             QString *error)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Just one digit is read, so "$12" is the first value followed by a 2. A '$' without a
        // digit after it is copied as it stands.
        if (c == QLatin1Char('$') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int n = text.at(i + 1).digitValue();
            if (n < 1 || n > values.size()) {
                *error = QStringLiteral("$%1 without a range in the path").arg(n);
                return false;
            }
            result += values.at(n - 1);
            ++i;
        } else {
            result += c;
        }
    }
    *out = result;
    return true;
}

} // namespace sampledisc
