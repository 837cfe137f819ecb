// With TUXELAN_TEST_CONFINEMENT=1 in the environment, each test process restricts
// itself, as soon as its QCoreApplication is made, with the rules the program
// applies to itself once it is up (confinement/confinement.h): the sample disc and the
// test data are read-only, no file of the user's home can be read. What the suite
// needs beyond the program is added: the temporary directory and the working
// directory as its scratch space (its drives c: and the files it damages live
// there), and the system's and the build's programs, which some tests start (a
// display server, a sound server, the program itself, under the same rules).
// Every test then runs the program's code as confined as the program runs it.

#include "confinement/confinement.h"
#include "desktop/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

namespace {

void confineTestProcess()
{
    if (qEnvironmentVariable("TUXELAN_TEST_CONFINEMENT") != QLatin1String("1"))
        return;
    using namespace tuxelan;
    QStringList discs{qEnvironmentVariable("TUXELAN_SAMPLE_DISC"), qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"),
                      QStringLiteral(TUXELAN_SOURCE_DIR)};
    discs.removeAll(QString());
    const QString settings = Settings::userFilePath();
    Confinement::Rules rules = Confinement::programRules(discs, QString(), settings);
    // The display server writes its compiled keymaps to /var/lib/xkb and reads the
    // mounts table; a test that needs a terminal opens a pseudo-terminal.
    rules.scratch = {QDir::tempPath(),           QDir::currentPath(),          QStringLiteral("/dev/shm"),
                     QStringLiteral("/var/lib/xkb"), QStringLiteral("/dev/ptmx"), QStringLiteral("/dev/pts"),
                     QStringLiteral("/dev/tty"), QStringLiteral("/dev/null")};
    rules.readOnly.append(QStringLiteral("/proc"));
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); runtime.startsWith(QLatin1Char('/')))
        rules.scratch.append(runtime);
    rules.executable = {QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin"), QDir::tempPath(),
                        QStringLiteral(TUXELAN_BUILD_DIR)};
    const Confinement::Outcome outcome = Confinement::apply(rules);
    if (outcome.kind != Confinement::Outcome::Kind::Confined) {
        // Asked for and not there: the run would prove nothing.
        std::fprintf(stderr, "TUXELAN_TEST_CONFINEMENT: %s\n", qPrintable(Confinement::describe(outcome)));
        std::exit(1);
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(confineTestProcess)
