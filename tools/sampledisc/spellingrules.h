#pragma once

#include <QList>
#include <QString>

namespace sampledisc {

// The disc-side spelling table (spelling.txt): directories and files that the sample
// disc writes in another letter case than the program spells them, so that the
// program's case-insensitive lookups are exercised.
class SpellingRules {
public:
    struct Rule {
        QString programPath; // backslash path, compared ignoring case
        QString discPath;    // the same path as written on the disc
    };

    // Parses the table; fails on a malformed line or a rule whose two sides differ
    // by more than letter case.
    static bool parse(const QString &text, SpellingRules *out, QString *error);

    // The disc spelling of a program-spelled path: every rule whose path is the path
    // or one of its parent directories (ignoring case) gives those components its
    // disc spelling; other components keep theirs.
    QString toDiscPath(const QString &programPath) const;

    const QList<Rule> &rules() const { return m_rules; }

private:
    QList<Rule> m_rules;
};

} // namespace sampledisc
