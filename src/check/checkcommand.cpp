/*
 * Runs the disc check from the command line and turns its result into printed output and an exit
 * status. run() locates the disc, loads the media probe, confines the process, and only then reads
 * files through DiscCheck::run(), whose callback drives a ProgressLine on stderr. The report goes
 * to stdout as text or JSON. When the disc cannot be located, noDisc() prints the reason instead
 * and the check does not start.
 */
#include "check/checkcommand.h"

#include "check/checkreport.h"
#include "check/disccheck.h"
#include "core/appstate.h"
#include "core/disclocator.h"
#include "core/fileservices.h"
#include "confinement/confinement.h"
#include "media/mediamodule.h"
#include "sandbox/decoderprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <unistd.h>

namespace tuxelan::CheckCommand {

namespace {

// Warnings show by default, so a failed confinement is reported; the debug line for other outcomes
// appears only when logging rules enable it.
Q_LOGGING_CATEGORY(lcCheckConfinement, "tuxelan.confinement", QtWarningMsg)

void confine(const DiscRoot &disc, const Options &options)
{
    Confinement::Rules rules = Confinement::programRules(disc.hostPaths(), QString(), options.settingsFile);
    // Pictures and cursors are decoded after the rules apply, so the decoding process must still
    // be allowed to start.
    rules.executable = DecoderProcess::executables();
    const Confinement::Outcome outcome = Confinement::apply(rules);
    // A failure is only logged, and the check goes on without the confinement.
    if (outcome.kind == Confinement::Outcome::Kind::Failed)
        qCWarning(lcCheckConfinement, "%s", qPrintable(Confinement::describe(outcome)));
    else
        qCDebug(lcCheckConfinement, "%s", qPrintable(Confinement::describe(outcome)));
}

// One line on the terminal, rewritten in place; at most a few times a second.
class ProgressLine {
public:
    ProgressLine() : m_shown(::isatty(STDERR_FILENO) == 1) { m_clock.start(); }
    ~ProgressLine() { clear(); }

    void update(int done, int total, qint64 bytesDone, qint64 bytesTotal)
    {
        // Draws the first update, then at most one every 200 ms. An update with done equal to
        // total is drawn regardless of the interval, so the last state is shown.
        if (!m_shown || (done < total && m_lastMs >= 0 && m_clock.elapsed() - m_lastMs < 200))
            return;
        m_lastMs = m_clock.elapsed();
        QString line = QStringLiteral("checking: %1 of %2 files, %3 of %4 MB")
                           .arg(done)
                           .arg(total)
                           .arg(bytesDone / 1e6, 0, 'f', 1)
                           .arg(bytesTotal / 1e6, 0, 'f', 1);
        // Waits for a second of reading before it estimates, and needs bytesDone above 0 for the
        // division. With 100 of 400 MB read in 20 s, the other 300 MB take 60 s, shown as "about
        // 1:00 left".
        if (bytesDone > 0 && m_lastMs > 1000 && bytesDone < bytesTotal) {
            const qint64 leftS = (bytesTotal - bytesDone) * m_lastMs / bytesDone / 1000;
            line += QStringLiteral(", about %1:%2 left").arg(leftS / 60).arg(leftS % 60, 2, 10, QLatin1Char('0'));
        }
        // The carriage return goes back to the line's start and the escape sequence erases to its
        // end, so a shorter line leaves nothing of a longer one behind.
        std::fprintf(stderr, "\r\033[K%s", qPrintable(line));
        std::fflush(stderr);
        m_dirty = true;
    }

    // Erases only when something was drawn, so a redirected stderr gets no escape sequences and a
    // second call writes nothing.
    void clear()
    {
        if (m_dirty)
            std::fputs("\r\033[K", stderr);
        m_dirty = false;
    }

private:
    bool m_shown;
    bool m_dirty = false;
    QElapsedTimer m_clock;
    qint64 m_lastMs = -1;
};

// Returns 1 in both forms, so run() can pass the result straight on as the exit status.
int noDisc(const QString &why, const Options &options)
{
    if (options.json) {
        // Uses the same "complete" and "verdict" keys as the full JSON report, so a script can
        // read either document alike.
        QJsonObject document{{QStringLiteral("complete"), false}, {QStringLiteral("verdict"), why}};
        QJsonArray drives;
        for (const QString &description : options.driveDescriptions)
            drives.append(description);
        document[QStringLiteral("drives")] = drives;
        QJsonArray notes;
        for (const QString &note : options.driveNotes)
            notes.append(note);
        document[QStringLiteral("opticalDrives")] = notes;
        std::fputs(QJsonDocument(document).toJson(QJsonDocument::Indented).constData(), stdout);
        return 1;
    }
    std::printf("The drives were:\n");
    for (const QString &description : options.driveDescriptions)
        std::printf("  %s\n", qPrintable(description));
    std::printf("\n%s\n", qPrintable(why));
    return 1;
}

} // namespace

int run(const DriveMap &drives, const Options &options)
{
    const FileServices files(drives);
    AppState state;
    const LocateResult located = LocateDisc(files, state);
    if (located.outcome == LocateResult::NotFound)
        return noDisc(QStringLiteral("no drive holds the disc: none of the drives above has %1 (the disc's marker); %2")
                          .arg(shownOnTheDisc(kDiscMarkerTail),
                               options.deeperHint.isEmpty()
                                   ? QStringLiteral("name the folder that holds temp, or a disc image, with --disc PATH")
                                   : options.deeperHint),
                      options);
    // A drive that could not be read ended the search, so this message names that drive instead of
    // saying that no drive holds the disc.
    if (located.outcome == LocateResult::DriveError)
        return noDisc(QStringLiteral("drive %1: (%2) could not be read; the disc search stopped there")
                          .arg(located.letter, drives.root(located.letter)->describe()),
                      options);

    DiscCheck::Input input;
    input.letter = located.letter;
    input.drive = drives.root(located.letter)->describe();
    input.configuredKey = options.configuredKey;
    input.configuredIn = options.settingsFile;
    // Loaded before confine(), which limits what the process can reach afterwards. If there is no
    // probe, its error goes along for the report, and the check still runs.
    const MediaModule::LoadedProbe loaded = MediaModule::loadProbe(MediaModule::candidates(options.programDirectory));
    input.probe = loaded.probe;
    input.noProbe = loaded.error;
    // Has to follow the search, because the rules are made from the host paths of the drive that
    // was found.
    if (options.confine)
        confine(*drives.root(located.letter), options);

    DiscCheck::Result result;
    {
        // The inner block ends the progress line's life before the report is printed, so its
        // destructor clears the terminal line first.
        ProgressLine progress;
        result = DiscCheck::run(files, input, [&](int done, int total, qint64 bytesDone, qint64 bytesTotal) {
            progress.update(done, total, bytesDone, bytesTotal);
        });
    }
    if (options.json)
        std::fputs(CheckReport::json(result).constData(), stdout);
    else
        std::fputs(qPrintable(CheckReport::text(result)), stdout);
    std::fflush(stdout);
    return result.exitStatus();
}

} // namespace tuxelan::CheckCommand
