#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sampledisc {

// Expands the compact range notation of the file list: "{01..16}" (as many digits as
// the first bound has), "{1,0}" and mixtures such as "{07..11,15}". Several groups on
// one line combine, the first group varying slowest. Each expansion keeps the values
// its groups took, so that a role text can refer to them as $1, $2, ...
class PathPattern {
public:
    struct Expansion {
        QString text;
        QStringList values; // one per brace group, in order
    };

    // Returns false and a message for unbalanced braces, empty groups or reversed
    // ranges.
    static bool expand(const QString &pattern, QList<Expansion> *out, QString *error);

    // Replaces $1..$9 in `text` with the values of `expansion`; fails on a $n
    // without a group.
    static bool substitute(const QString &text, const QStringList &values, QString *out,
                           QString *error);

private:
    static bool expandGroup(const QString &group, QStringList *values, QString *error);
};

} // namespace sampledisc
