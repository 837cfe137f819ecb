/*
 * Builds a sample disc in a fresh directory and puts it in the place of an earlier one. The
 * replace method checks the target, lets writeInto fill a temporary sibling directory, and then
 * swaps the two by renames. writeInto creates the directories, hands the entries to EntryWriter on
 * the pool's threads, adds up their outcomes and writes the marker last, so the marker is reached
 * only when no entry reported an error. The workers share the const writer, the list and one
 * atomic flag.
 */
#include "sampledisc/discwriter.h"

#include "sampledisc/entrywriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <numeric>

namespace sampledisc {

namespace {

// What one worker hands back. A non-empty error is the only sign of failure; an entry skipped
// after a failure elsewhere leaves both fields at their defaults.
struct Outcome {
    qint64 bytes = 0;
    QString error;
};

bool isEmptyDirectory(const QString &dir)
{
    // Hidden and system entries must count, or a directory holding nothing but dot files would
    // pass as empty. Without NoDotAndDotDot no directory would ever look empty.
    const QDir::Filters everything =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    return QDir(dir).entryList(everything).isEmpty();
}

// A sibling name for `dir` that does not exist yet.
QString unusedSibling(const QString &dir, const QString &tag)
{
    for (;;) {
        const quint32 random = QRandomGenerator::global()->generate();
        const QString name =
            QStringLiteral("%1.%2-%3").arg(dir, tag).arg(random, 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

} // namespace

DiscWriter::DiscWriter(FileList list, tuxelan::ScrambleKey key)
    : m_list(std::move(list)), m_key(key)
{
}

bool DiscWriter::makeDirectories(const QString &dir, QString *error) const
{
    // Runs before the workers start, because writeBytes opens files but creates no directories.
    // The set saves a mkpath call for each further file in the same directory.
    QSet<QString> made;
    for (const FileEntry &entry : m_list.entries()) {
        const QString parent = QFileInfo(EntryWriter::hostPath(dir, entry.discPath)).path();
        if (made.contains(parent))
            continue;
        if (!QDir().mkpath(parent)) {
            *error = QStringLiteral("cannot create the directory %1").arg(parent);
            return false;
        }
        made.insert(parent);
    }
    return true;
}

bool DiscWriter::writeInto(const QString &dir, DiscSummary *summary, QString *error) const
{
    QElapsedTimer clock;
    clock.start();
    if (m_list.entries().isEmpty()) {
        *error = QStringLiteral("the file list is empty");
        return false;
    }
    if (!makeDirectories(dir, error))
        return false;

    // The slowest files first, so that the last thread to finish is not one that
    // started a long clip at the end.
    QList<int> order(m_list.entries().size());
    std::iota(order.begin(), order.end(), 0);
    const QList<FileEntry> &entries = m_list.entries();
    // Being stable, the sort keeps entries of equal cost in list order.
    std::stable_sort(order.begin(), order.end(), [&entries](int a, int b) {
        return EntryWriter::cost(entries.at(a)) > EntryWriter::cost(entries.at(b));
    });

    const EntryWriter writer(dir, m_key);
    std::atomic<bool> failed{false};
    // The call blocks until every worker is done, so the lambda may hold references to locals. The
    // index is the place in the list, not in the sorted order, so sorting does not change an
    // entry's colour.
    const QList<Outcome> outcomes = QtConcurrent::blockingMapped<QList<Outcome>>(
        order, [this, &writer, &failed](int index) {
            Outcome outcome;
            if (failed.load()) // one error is enough: stop doing work
                return outcome;
            if (!writer.write(m_list.entries().at(index), index, &outcome.bytes, &outcome.error))
                failed.store(true);
            return outcome;
        });

    DiscSummary result;
    // Outcomes come back in the order of the sorted indices, so with several failures the
    // costliest entry's error is reported.
    for (const Outcome &outcome : outcomes) {
        if (!outcome.error.isEmpty()) {
            *error = outcome.error;
            return false;
        }
        result.bytes += outcome.bytes;
    }
    result.files = int(m_list.entries().size());

    QFile marker(dir + QLatin1Char('/') + completeMarker());
    const QByteArray text = QStringLiteral("Tuxelan sample disc: %1 files, %2 bytes\n")
                                .arg(result.files)
                                .arg(result.bytes)
                                .toUtf8();
    if (!marker.open(QIODevice::WriteOnly) || marker.write(text) != text.size()) {
        *error = QStringLiteral("cannot write %1").arg(marker.fileName());
        return false;
    }
    marker.close();
    result.seconds = clock.elapsed() / 1000.0;
    // The summary may be null and is filled only on success; its byte count leaves out the marker.
    if (summary)
        *summary = result;
    return true;
}

bool DiscWriter::replace(const QString &dir, DiscSummary *summary, QString *error) const
{
    // cleanPath drops a trailing slash, so that "out/disc/" gives a staging name beside the disc,
    // "out/disc.tmp-" plus random letters, and not one inside it. Sharing a parent lets the swap
    // be plain renames.
    const QString target = QDir::cleanPath(QDir(dir).absolutePath());
    const QFileInfo info(target);
    const bool existed = info.exists();
    if (existed && !info.isDir()) {
        *error = QStringLiteral("%1 exists and is not a directory").arg(target);
        return false;
    }
    if (existed && !isEmptyDirectory(target)
        && !QFileInfo::exists(target + QLatin1Char('/') + completeMarker())) {
        *error = QStringLiteral("refusing to replace %1: it is not empty and holds no sample disc "
                                "(no %2 in it)")
                     .arg(target, completeMarker());
        return false;
    }
    if (!QDir().mkpath(info.path())) {
        *error = QStringLiteral("cannot create the directory %1").arg(info.path());
        return false;
    }

    QTemporaryDir staging(target + QStringLiteral(".tmp-XXXXXX"));
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot create a directory beside %1: %2")
                     .arg(target, staging.errorString());
        return false;
    }
    if (!writeInto(staging.path(), summary, error))
        return false; // the staging directory goes with `staging`

    // Swap: the old disc steps aside, the new one takes its name, the old one goes.
    QString aside;
    // An existing but empty target takes this path too, since the new directory needs the name to
    // be free.
    if (existed) {
        aside = unusedSibling(target, QStringLiteral("old"));
        if (!QDir().rename(target, aside)) {
            *error = QStringLiteral("cannot move %1 aside").arg(target);
            return false;
        }
    }
    if (!QDir().rename(staging.path(), target)) {
        if (existed)
            QDir().rename(aside, target);
        *error = QStringLiteral("cannot rename %1 to %2").arg(staging.path(), target);
        return false;
    }
    // The staging path no longer exists under its old name, so the destructor has nothing left to
    // remove. Every return above this line still relies on automatic removal.
    staging.setAutoRemove(false);
    if (existed && !QDir(aside).removeRecursively()) {
        *error = QStringLiteral("wrote %1 but cannot remove the old disc at %2").arg(target, aside);
        return false;
    }
    return true;
}

} // namespace sampledisc
